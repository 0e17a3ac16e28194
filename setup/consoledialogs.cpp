/*
 * Answers the setup's dialogs without waiting for a user: texts go through print() to one of two
 * streams, and the reply follows from the buttons offered.
 */
#include "setup/consoledialogs.h"

#include "platform/exception.h"

MessageButton ConsoleDialogs::messageBox(
    MessageKind kind, const QString &text, MessageButtons buttons)
{
    // Tested before the kind, so a warning that offers Yes is also answered and goes to m_out.
    if (buttons & MbYes) {
        print(m_out, text + QStringLiteral(" Sim"));
        return MbYes;
    }
    print(kind == MessageKind::Error || kind == MessageKind::Warning ? m_err : m_out, text);
    return (buttons & MbOk) ? MbOk : MbCancel;
}

bool ConsoleDialogs::inputBox(const QString &, const QString &, QString &, bool) { return false; }

bool ConsoleDialogs::selectDirectory(const QString &, QString &) { return false; }

void ConsoleDialogs::showException(const std::exception &error)
{
    // An EAbort prints nothing at all, not even its detail.
    if (dynamic_cast<const EAbort *>(&error))
        return;
    print(m_err, QString::fromUtf8(error.what()));
    // The detail (the engine's own text) for support, below the message.
    if (const auto *withDetail = dynamic_cast<const Exception *>(&error)) {
        if (!withDetail->detail().isEmpty())
            print(m_err, withDetail->detail());
    }
}

void ConsoleDialogs::setBusy(bool) { }

void ConsoleDialogs::print(FILE *stream, const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    // Flushed after each line so that output and errors keep their order when both streams share
    // one destination.
    std::fflush(stream);
}
