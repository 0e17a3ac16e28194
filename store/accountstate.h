#ifndef OSTREL_STORE_ACCOUNTSTATE_H
#define OSTREL_STORE_ACCOUNTSTATE_H

#include <QDateTime>
#include <QString>

namespace odb {
class Store;
}

/// When failed logins lock a name: threshold failures within windowMinutes
/// lock it for lockMinutes. A threshold of 0 turns locking off.
struct LockoutPolicy {
    /// Failures that lock a name; 0 never locks.
    int threshold = 5;
    /// Minutes within which those failures must fall.
    int windowMinutes = 15;
    /// Minutes the name stays locked.
    int lockMinutes = 15;
    /// The longest wait, in seconds, after failures of a name that is never
    /// locked (the superuser).
    int longestDelaySeconds = 30;
};

/// The failed-attempt state and the last successful login of each login
/// name, kept in the store's state table, so that every process and
/// workstation sharing the store counts the same failures. Names are cut to
/// the users table's name size, as the login's key lookup does.
namespace AccountState {

/// What RecordFailure() found after counting one failure.
struct Failure {
    int failures = 0;      ///< failures within the current window, this one included
    bool lockedNow = false; ///< this failure locked the name
};

/// Counts one failed login of name at the clock's time, in one transaction
/// (a savepoint when one is open). A window that has run out starts again
/// at one. neverLock counts without ever locking (the superuser).
Failure RecordFailure(odb::Store &store, const QString &name, const LockoutPolicy &policy,
    bool neverLock);

/// One login attempt as the lockout saw it when it counted it.
struct Attempt {
    bool locked = false;      ///< the name was locked before this attempt: refuse it
    bool lockedNow = false;   ///< this attempt's count locked the name
    int failuresBefore = 0;   ///< failures recorded before this one, within the window
    int failuresSeen = 0;     ///< failures after counting this one
    QDateTime windowStart;    ///< the window the count belongs to
};

/// Counts a login attempt of name as a failure before its password is
/// compared, and reads the lock, in one write transaction: attempts racing
/// on other workstations are counted one after another, so no more than the
/// threshold's worth of them is ever compared, and an attempt killed before
/// its verdict still counts. A success settles it with RecordSuccess(seen).
Attempt CountAttempt(odb::Store &store, const QString &name, const LockoutPolicy &policy,
    bool neverLock);

/// A successful login after CountAttempt: forgets the failures the attempt
/// has seen (its own included) and keeps those recorded since by other
/// workstations, with any lock they set; keeps the time and workstation.
void RecordSuccess(odb::Store &store, const QString &name, const QString &workstation,
    const Attempt &seen);

/// Whether name is locked now.
bool IsLocked(odb::Store &store, const QString &name);
/// When the lock of name ends; invalid when name is not locked now.
QDateTime LockedUntil(odb::Store &store, const QString &name);

/// An attempt whose password was right but that a later rule refused
/// (inactive, expired, a password change not made): its own count is taken
/// back, as is a lock that count alone set; other failures stay.
void Withdraw(odb::Store &store, const QString &name, const Attempt &seen);

/// Forgets the failures and any lock of name. Returns whether it was locked.
bool Unlock(odb::Store &store, const QString &name);

/// The time of the last successful login of name; invalid when none.
QDateTime LastLogin(odb::Store &store, const QString &name);

/// Removes rows that hold nothing worth keeping any more: no successful
/// login, no lock in force and a failure window that has run out (rows of
/// names that were only ever mistyped). Returns how many.
int PurgeStale(odb::Store &store, const LockoutPolicy &policy);

/// The delay after the n-th failure of a name that is never locked:
/// 1 s, 2 s, 4 s, ... capped at longestMs.
int ProgressiveDelayMs(int failures, int longestMs = 30000);

} // namespace AccountState

#endif
