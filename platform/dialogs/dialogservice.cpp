#include "platform/dialogs/dialogservice.h"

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

DialogService &dialogs()
{
    if (DialogService *service = installed().get())
        return *service;
    return defaultService();
}

std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service)
{
    std::unique_ptr<DialogService> previous = std::move(installed());
    installed() = std::move(service);
    return previous;
}
