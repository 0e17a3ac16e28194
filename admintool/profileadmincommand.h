#ifndef OSTREL_ADMINTOOL_PROFILEADMINCOMMAND_H
#define OSTREL_ADMINTOOL_PROFILEADMINCOMMAND_H

#include <QString>
#include <QStringList>

class TAdminStore;

// "ostreladmin profile-admin PROFILE on|off" marks a profile as
// administering users (its people may open the administration window and
// use this tool) or unmarks it. The mark and its ProfileChanged event are
// stored together. The superuser administers whatever is marked.
namespace ProfileAdminCommand {

QString Usage();
// positionals: PROFILE (its exact name) and on or off. Returns the tool's
// exit code: an unknown profile is InvalidInput, a state other than on or
// off a usage error; neither changes anything.
int Run(const QStringList &positionals, TAdminStore &store);

} // namespace ProfileAdminCommand

#endif
