/*
 * Holds the process-wide dialog service and hands callers the installed one, or else a Qt service
 * built on first use. It also picks the button Enter presses in a message box.
 */
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/defaultbutton.h"

#include "platform/dialogs/qtdialogs.h"

namespace {

// The service a host or a test installed; empty means the Qt default.
std::unique_ptr<DialogService> &installed()
{
    static std::unique_ptr<DialogService> service;
    return service;
}

DialogService &defaultService()
{
    static QtDialogs service;
    return service;
}

} // namespace

MessageButton defaultButton(MessageKind kind, MessageButtons buttons)
{
    if (kind == MessageKind::Confirmation && (buttons & MbNo))
        return MbNo;
    for (MessageButton button : {MbYes, MbOk, MbNo, MbCancel}) {
        if (buttons & button)
            return button;
    }
    return MbOk;
}

DialogService &dialogs()
{
    if (DialogService *service = installed().get())
        return *service;
    return defaultService();
}

std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service)
{
    // The old service is moved out before the slot is overwritten, so the caller can reinstall it
    // later; passing nullptr brings back the Qt default.
    std::unique_ptr<DialogService> previous = std::move(installed());
    installed() = std::move(service);
    return previous;
}
