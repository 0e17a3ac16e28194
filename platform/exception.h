#ifndef OSTREL_PLATFORM_EXCEPTION_H
#define OSTREL_PLATFORM_EXCEPTION_H

#include <QByteArray>
#include <QString>
#include <exception>

/// Base class of every exception the system raises on purpose. It carries a
/// message meant for a person and, optionally, a detail for support (such as
/// the table engine's own words behind a message of the catalog); what()
/// returns the message in UTF-8.
class Exception : public std::exception
{
public:
    /// An exception with a message for a person and an optional detail for support.
    explicit Exception(const QString &message, const QString &detail = QString())
        : m_message(message), m_detail(detail), m_utf8(message.toUtf8()) {}

    /// The message meant for a person.
    QString message() const { return m_message; }
    /// The detail for support; empty when there is none.
    QString detail() const { return m_detail; }
    /// The message in UTF-8.
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_utf8;
};

/// The silent abort: raised to cancel the operation in progress. Whoever
/// catches it ends that operation and shows nothing.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

#endif
