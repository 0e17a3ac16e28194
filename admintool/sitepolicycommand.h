#ifndef OSTREL_ADMINTOOL_SITEPOLICYCOMMAND_H
#define OSTREL_ADMINTOOL_SITEPOLICYCOMMAND_H

class QCommandLineParser;
class TAdminStore;

// "ostreladmin site-policy [--lockout-threshold N] [--lockout-window MIN]
// [--lockout-minutes MIN] [--superuser-delay S] [--audit-retention DAYS]
// [--idle-lock MIN] [--expiry-warning DAYS]" shows the site's lockout and
// time settings, or changes those given in one write (an audit event per
// changed value) and shows the result. A value that is no whole number or
// is out of range is a usage error and stores nothing.
namespace SitePolicyCommand {

void addOptions(QCommandLineParser &parser);
// Returns the tool's exit code.
int run(const QCommandLineParser &parser, TAdminStore &store);

} // namespace SitePolicyCommand

#endif
