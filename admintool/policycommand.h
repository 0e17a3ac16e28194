#ifndef OSTREL_ADMINTOOL_POLICYCOMMAND_H
#define OSTREL_ADMINTOOL_POLICYCOMMAND_H

class QCommandLineParser;
class TAdminStore;

// "ostreladmin policy show" lists the site's password policy and the
// profiles' own minimums; "ostreladmin policy set" changes the options
// given and keeps the others. A value out of range or a word that is not
// on/off is a usage error and stores nothing.
namespace PolicyCommand {

void addOptions(QCommandLineParser &parser);
// Returns the tool's exit code.
int run(const QCommandLineParser &parser, TAdminStore &store);

} // namespace PolicyCommand

#endif
