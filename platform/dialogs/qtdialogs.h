#ifndef OSTREL_DIALOGS_QTDIALOGS_H
#define OSTREL_DIALOGS_QTDIALOGS_H

#include "platform/dialogs/dialogservice.h"

// The default dialog service: real, modal Qt dialogs parented to the active
// window.
class QtDialogs : public DialogService
{
public:
    MessageButton messageBox(MessageKind kind, const QString &text,
                             MessageButtons buttons) override;
    bool inputBox(const QString &caption, const QString &prompt, QString &value,
                  bool masked) override;
    bool selectDirectory(const QString &caption, QString &directory) override;
    void showException(const std::exception &error) override;
    void setBusy(bool busy) override;

    // Text shown for an exception: Exception::message(), else what().
    static QString exceptionText(const std::exception &error);
    // Its detail for support: Exception::detail(), else empty.
    static QString exceptionDetail(const std::exception &error);

private:
    // Nesting depth of setBusy(true); the override cursor is set once.
    int m_busyDepth = 0;
};

#endif
