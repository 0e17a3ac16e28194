#ifndef OSTREL_STORE_SESSIONSTANDING_H
#define OSTREL_STORE_SESSIONSTANDING_H

#include <QString>

namespace odb {
class Store;
}

// Whether a running session may go on, as the store says now: its own row
// still open, and its account still there, active, not expired and not
// locked. A running workstation asks whenever the store has changed, so an
// administrator's decision reaches it without waiting for the next login.
namespace SessionStanding {

enum class Standing {
    Open,
    EndedByAdministrator,
    EndedByPasswordReset,
    EndedAsStale,
    Deactivated,
    Expired,
    Locked,
    Deleted,
};

struct Verdict {
    Standing standing = Standing::Open;
    QString note; // an administrator's words, when they gave any
};

// The standing of session sessionId of account userId / userName; the
// superuser's account is never deactivated, expired or locked.
Verdict Check(odb::Store &store, int sessionId, int userId, const QString &userName);

} // namespace SessionStanding

#endif
