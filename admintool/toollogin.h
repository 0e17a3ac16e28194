#ifndef OSTREL_ADMINTOOL_TOOLLOGIN_H
#define OSTREL_ADMINTOOL_TOOLLOGIN_H

#include <QString>
#include <QStringList>

class QCommandLineParser;
class TAdminStore;

// The administrator a command of ostreladmin acts for. The table password
// opens the store; it says nothing about who is at the keyboard. Every
// command that reads or changes security data therefore first logs a
// person in, as a workstation's login does:
//
//   --admin NAME                 the Ostrel user
//   --admin-password-file FILE   that user's password, first line ("-":
//                                standard input); without it the terminal
//                                is asked, when standard input is one
//   --code-file FILE             the one-time code (or a recovery code),
//                                when the person's profile requires one
//
// The attempt runs the component's own credential step under the site's
// lockout (a wrong password counts a failure and records login_failed, a
// locked account is refused), then the account rules, then the check that
// the person administers (the superuser, or a profile marked as
// administering), then the second factor. A success records login_ok with
// the detail "ostreladmin", and every event the command records afterwards
// names that person.
namespace ToolLogin {

// The detail of the tool's login events and the mark added to its
// refusals, so that the trail tells them from a workstation's.
QString toolName();

// Adds the options above to parser.
void addOptions(QCommandLineParser &parser);

// A message for arguments that carry a secret itself ("--password VALUE",
// "--admin-password=VALUE", "--code VALUE"); empty when there is none.
// Secrets never go on a command line, where the process list shows them.
QString secretOnCommandLine(const QStringList &arguments);

// Logs in the administrator named by parser's options on store. Returns 0
// once logged in; otherwise tells why on standard error and returns
// AdminCommandLine::LoginRefused, having done nothing but record the
// attempt. REQUIRES: parser holds the options of addOptions().
int LogIn(const QCommandLineParser &parser, TAdminStore &store);

} // namespace ToolLogin

#endif
