#ifndef OSTREL_PLATFORM_EXCEPTION_H
#define OSTREL_PLATFORM_EXCEPTION_H

#include <QByteArray>
#include <QString>
#include <exception>

// Base class of every exception the system raises on purpose. It carries a
// message meant for a person; what() returns the same text in UTF-8.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message)
        : m_message(message), m_utf8(message.toUtf8()) {}

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent abort: raised to cancel the operation in progress. Whoever
// catches it ends that operation and shows nothing.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

#endif
