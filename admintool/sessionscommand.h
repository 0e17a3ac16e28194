#ifndef OSTREL_ADMINTOOL_SESSIONSCOMMAND_H
#define OSTREL_ADMINTOOL_SESSIONSCOMMAND_H

class QCommandLineParser;
class TAdminStore;

// "ostreladmin sessions [--all]" lists the open sessions (or all of them,
// newest first) with their user, workstation, operating-system user, start
// and last sign of life, marking the stale ones; "ostreladmin end-session
// ID | --user USER [--reason TEXT]" ends a session (or every open session of
// a user), recorded in the audit trail. The running workstation notices
// within seconds.
namespace SessionsCommand {

void addListOptions(QCommandLineParser &parser);
void addEndOptions(QCommandLineParser &parser);
// Return the tool's exit code.
int list(const QCommandLineParser &parser, TAdminStore &store);
int end(const QCommandLineParser &parser, TAdminStore &store);

} // namespace SessionsCommand

#endif
