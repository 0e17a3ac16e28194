/*
 * Stands in for real dialogs by recording calls and answering at once from queues. Answers leave
 * from the front, so they must be queued in the order the dialogs will appear. Exceptions join the
 * same message list as message boxes but use up no answer.
 */
#include "platform/dialogs/scripteddialogs.h"

#include "platform/dialogs/defaultbutton.h"
#include "platform/dialogs/qtdialogs.h"
#include "platform/exception.h"

QStringList ScriptedDialogs::texts() const
{
    QStringList result;
    for (const Message &message : m_messages)
        result << message.text;
    return result;
}

void ScriptedDialogs::clear()
{
    m_messages.clear();
    m_answers.clear();
    m_inputs.clear();
    m_dirs.clear();
    m_prompts.clear();
    m_pickerStarts.clear();
    // m_busy is kept, since it counts busy cursors still open whose setBusy(false) is yet to come.
    m_busyCount = 0;
}

MessageButton ScriptedDialogs::messageBox(MessageKind kind, const QString &text,
                                          MessageButtons buttons)
{
    // The recorded default does not steer the answer: an unscripted Confirmation with Yes and No
    // records MbNo but returns MbYes.
    m_messages.append({kind, text, buttons, QString(), defaultButton(kind, buttons)});
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // Unscripted: the first button of the set.
    for (MessageButton button : {MbOk, MbYes, MbNo, MbCancel}) {
        if (buttons & button)
            return button;
    }
    return MbOk;
}

bool ScriptedDialogs::inputBox(const QString &, const QString &prompt,
                               QString &value, bool)
{
    m_prompts << prompt;
    if (m_inputs.isEmpty())
        return false;
    // A queued std::nullopt is used up by its cancel, so the next box gets the entry after it.
    const std::optional<QString> answer = m_inputs.takeFirst();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

bool ScriptedDialogs::selectDirectory(const QString &, QString &directory)
{
    m_pickerStarts << directory;
    if (m_dirs.isEmpty())
        return false;
    const std::optional<QString> answer = m_dirs.takeFirst();
    if (!answer)
        return false;
    directory = *answer;
    return true;
}

void ScriptedDialogs::showException(const std::exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return;
    m_messages.append({MessageKind::Error, QtDialogs::exceptionText(error), MbOk,
                       QtDialogs::exceptionDetail(error), MbOk});
}

void ScriptedDialogs::setBusy(bool busy)
{
    if (busy) {
        // On, on, off leaves m_busy at 1 and m_busyCount at 2.
        ++m_busy;
        ++m_busyCount;
    } else if (m_busy > 0) {
        --m_busy;
    }
}
