#ifndef OSTREL_SETUP_CONSOLEDIALOGS_H
#define OSTREL_SETUP_CONSOLEDIALOGS_H

#include "platform/dialogs/dialogservice.h"

#include <cstdio>

// The dialog service of the command line: information goes to standard
// output, errors and warnings to standard error, one line each. A question
// with a Yes button is answered Yes (the command named what to do) and
// printed with its answer; input boxes and pickers are cancelled, since a
// script cannot answer them.
class ConsoleDialogs : public DialogService {
public:
    ConsoleDialogs(FILE *out = stdout, FILE *err = stderr)
        : m_out(out)
        , m_err(err)
    {
    }

    MessageButton messageBox(
        MessageKind kind, const QString &text, MessageButtons buttons) override;
    bool inputBox(
        const QString &caption, const QString &prompt, QString &value, bool masked) override;
    bool selectDirectory(const QString &caption, QString &directory) override;
    void showException(const std::exception &error) override;
    void setBusy(bool busy) override;

private:
    void print(FILE *stream, const QString &text);

    FILE *m_out;
    FILE *m_err;
};

#endif
