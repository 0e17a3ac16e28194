#ifndef OSTREL_ADMINTOOL_SESSIONSCOMMAND_H
#define OSTREL_ADMINTOOL_SESSIONSCOMMAND_H

class QCommandLineParser;
class TAdminStore;

// "ostreladmin sessions [--all]" lists the open sessions (or all of them,
// newest first) with their user, workstation, operating-system user, start
// and last sign of life, marking the stale ones; "ostreladmin end-session
// ID | --user USER [--reason TEXT]" ends a session (or every open session of
// a user), recorded in the audit trail. The running workstation notices
// within seconds. "ostreladmin session-settings [--keepalive S]
// [--stale-after S] [--end-stale-after S] [--reset-ends on|off]" shows the
// site's session times, or changes those given in one write and shows the
// result; a value that is no whole number, out of range or does not fit the
// others is a usage error and stores nothing.
namespace SessionsCommand {

void addListOptions(QCommandLineParser &parser);
void addEndOptions(QCommandLineParser &parser);
void addSettingsOptions(QCommandLineParser &parser);
// Return the tool's exit code.
int list(const QCommandLineParser &parser, TAdminStore &store);
int end(const QCommandLineParser &parser, TAdminStore &store);
int settings(const QCommandLineParser &parser, TAdminStore &store);

} // namespace SessionsCommand

#endif
