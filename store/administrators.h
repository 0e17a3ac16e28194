#ifndef OSTREL_STORE_ADMINISTRATORS_H
#define OSTREL_STORE_ADMINISTRATORS_H

#include <QList>
#include <QString>

namespace odb {
class Store;
}

/// Who administers users: the superuser, and every person whose profile the
/// site marks as administering (the store's admprof table). The
/// administration window and the administration tool open only for them.
namespace Administrators {

/// Whether the profile profileId administers.
bool IsAdministeringProfile(odb::Store &store, int profileId);

/// Marks or unmarks profileId as administering, in one write.
void SetAdministering(odb::Store &store, int profileId, bool administering);

/// The administering profiles, in identifier order.
QList<int> AdministeringProfiles(odb::Store &store);

/// Whether userName is the superuser, or names an active account whose
/// profile administers. Names are compared exactly, as logins compare them.
bool IsAdministrator(odb::Store &store, const QString &userName);

} // namespace Administrators

#endif
