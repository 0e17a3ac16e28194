#ifndef OSTREL_COMPONENT_ADMINISTRATORSEED_H
#define OSTREL_COMPONENT_ADMINISTRATORSEED_H

#include <QList>
#include <QString>

namespace odb {
class Store;
}

/// The first administering profiles of a store made before the site marked
/// any. Such a store holds no row in admprof, so that after an upgrade only
/// the superuser would administer. The first time the administration window
/// is opened through a menu item (the item the host wires to UsersAdm), by
/// the superuser or by a person whose profile holds a right to that item,
/// every profile whose rights (PAccess) authorize that item becomes
/// administering, in one write with one audit event, and the store is marked
/// seeded (the site setting SeededSetting()). Later openings never seed
/// again, whatever the administrators have changed since.
namespace AdministratorSeed {

/// The site setting that says the seeding has been done ("1").
inline QString SeededSetting() { return QStringLiteral("ADMINS_SEEDED"); }

/// Whether the store has been seeded already.
bool IsSeeded(odb::Store &store);

/// Seeds the store from menuName for the person userName whose profile is
/// profileId (see above). Returns the profiles it marked (in identifier
/// order); nothing when the store was seeded already, when menuName is
/// empty, or when the person is neither the superuser nor of a profile
/// authorized to menuName (the store then stays unseeded). The check of the
/// mark and the writes run in one write transaction, so two workstations
/// never seed twice.
QList<int> SeedFromMenuItem(odb::Store &store, const QString &menuName, const QString &userName,
                            int profileId);

} // namespace AdministratorSeed

#endif
