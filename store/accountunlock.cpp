/*
 * Nests AccountState::Unlock, which opens a write of its own, inside an outer write, so the lifted
 * lock and its audit row stand or fall together.
 */
#include "store/accountunlock.h"

#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/audittrail.h"

namespace AccountUnlock {

bool UnlockAndRecord(odb::Store &store, const QString &name)
{
    bool wasLocked = false;
    store.write([&] {
        wasLocked = AccountState::Unlock(store, name);
        if (wasLocked)
            AuditTrail::Record(store, AuditTrail::Kind::AccountUnlocked, name);
    });
    return wasLocked;
}

} // namespace AccountUnlock
