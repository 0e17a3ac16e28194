#ifndef OSTREL_DIALOGS_DIALOGSERVICE_H
#define OSTREL_DIALOGS_DIALOGSERVICE_H

#include <QString>
#include <exception>
#include <memory>
#include <stdexcept>

class QWidget;

/// Kinds of message box.
enum class MessageKind { Warning, Error, Information, Confirmation };

/// Buttons of a message box; a set is an OR of them, the answer one of them.
enum MessageButton { MbOk = 0x1, MbCancel = 0x2, MbYes = 0x4, MbNo = 0x8 };
using MessageButtons = int;

/// Every message box, input box, directory picker, busy cursor and error
/// display of the system goes through the installed service. The default
/// shows real Qt dialogs; tests install ScriptedDialogs; a host may install
/// its own.
class DialogService
{
public:
    virtual ~DialogService() = default;

    /// Shows text modally and returns the button pressed.
    virtual MessageButton messageBox(MessageKind kind, const QString &text,
                                     MessageButtons buttons) = 0;
    /// Asks for one line of text, starting from value. Returns false on cancel
    /// (value unchanged). masked shows "*" for every character.
    virtual bool inputBox(const QString &caption, const QString &prompt,
                          QString &value, bool masked) = 0;
    /// Lets the user pick an existing directory, starting at directory.
    /// Returns false on cancel (directory unchanged).
    virtual bool selectDirectory(const QString &caption, QString &directory) = 0;
    /// The application's error display for an exception an operation raised.
    /// EAbort shows nothing.
    virtual void showException(const std::exception &error) = 0;
    /// Busy cursor on (true) or back to the default (false).
    virtual void setBusy(bool busy) = 0;
};

/// The installed service; the Qt one until another is installed.
DialogService &dialogs();
/// Installs service and returns the previous one (nullptr for the default).
std::unique_ptr<DialogService> setDialogService(std::unique_ptr<DialogService> service);

/// Shows the busy cursor for its lifetime; the default cursor always returns.
class BusyCursor
{
public:
    BusyCursor() { dialogs().setBusy(true); }
    ~BusyCursor() { dialogs().setBusy(false); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

/// Runs fn and hands any exception it raises to the error display; for slots,
/// so that no exception crosses Qt's event loop. Returns false on an exception.
template <typename Fn>
bool guarded(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &error) {
        dialogs().showException(error);
    } catch (...) {
        dialogs().showException(std::runtime_error("Unknown error"));
    }
    return false;
}

#endif
