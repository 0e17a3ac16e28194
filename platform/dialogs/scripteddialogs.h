#ifndef OSTREL_DIALOGS_SCRIPTEDDIALOGS_H
#define OSTREL_DIALOGS_SCRIPTEDDIALOGS_H

#include "platform/dialogs/dialogservice.h"

#include <QList>
#include <QStringList>
#include <optional>

// A dialog service for tests: records every message and answers from a
// script. Unscripted questions get a default answer (the first button of the
// set: Ok, else Yes), unscripted input boxes and pickers are cancelled.
class ScriptedDialogs : public DialogService
{
public:
    struct Message {
        MessageKind kind;
        QString text;
        MessageButtons buttons;
        QString detail; // an exception's detail (Exception::detail())
        // The button Enter would press on the real box.
        MessageButton defaultButton;
    };

    // Answers for the coming message boxes, in order.
    void answerMessages(const QList<MessageButton> &answers) { m_answers += answers; }
    // Answers for the coming input boxes, in order; std::nullopt cancels.
    void answerInputs(const QList<std::optional<QString>> &answers) { m_inputs += answers; }
    // Answers for the coming directory pickers; std::nullopt cancels.
    void answerDirectories(const QList<std::optional<QString>> &answers) { m_dirs += answers; }

    const QList<Message> &messages() const { return m_messages; }
    // Texts of the messages shown so far, exceptions included, in order.
    QStringList texts() const;
    // Prompts of the input boxes shown so far.
    QStringList prompts() const { return m_prompts; }
    // Start directories of the pickers shown so far.
    QStringList pickerStarts() const { return m_pickerStarts; }
    int busyDepth() const { return m_busy; }
    int busyCount() const { return m_busyCount; }
    void clear();

    MessageButton messageBox(MessageKind kind, const QString &text,
                             MessageButtons buttons) override;
    bool inputBox(const QString &caption, const QString &prompt, QString &value,
                  bool masked) override;
    bool selectDirectory(const QString &caption, QString &directory) override;
    void showException(const std::exception &error) override;
    void setBusy(bool busy) override;

private:
    QList<Message> m_messages;
    QList<MessageButton> m_answers;
    QList<std::optional<QString>> m_inputs;
    QList<std::optional<QString>> m_dirs;
    QStringList m_prompts;
    QStringList m_pickerStarts;
    int m_busy = 0;
    int m_busyCount = 0;
};

#endif
