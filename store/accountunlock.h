#ifndef OSTREL_STORE_ACCOUNTUNLOCK_H
#define OSTREL_STORE_ACCOUNTUNLOCK_H

#include <QString>

namespace odb {
class Store;
}

// An administrator's unlock of an account, the one way both the users
// page's "Desbloquear" and ostreladmin's unlock do it.
namespace AccountUnlock {

// Lifts the lock of name and forgets its failures; when it was locked,
// also records the account_unlocked event (detail: name; Ostrel user:
// AuditTrail::actor(), with this workstation and operating-system user),
// both in one transaction. Returns whether name was locked. It is not an
// error when it was not: nothing is recorded then.
// REQUIRES: the store has the account-security tables.
bool UnlockAndRecord(odb::Store &store, const QString &name);

} // namespace AccountUnlock

#endif
