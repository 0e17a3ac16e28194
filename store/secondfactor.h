#ifndef OSTREL_STORE_SECONDFACTOR_H
#define OSTREL_STORE_SECONDFACTOR_H

#include "store/secondfactorpolicy.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace odb {
class Store;
}

// The second factor of the accounts: each enrolled account's shared secret
// (mfakey) and the last time step a code was accepted for. Accounts are
// named by USER_ID, so a renamed account stays enrolled.
//
// Codes are checked against the clock (SecurityClock): a code of the
// current step or of one step either side is accepted, and each step at
// most once per account. The step is recorded in the same write
// transaction that checks it, so two workstations given the same code at
// the same moment cannot both accept it.
namespace SecondFactor {

// Steps either side of the current one that a code may belong to.
constexpr int Window = 1;
// Steps either side within which a code that matched is taken for a
// workstation clock gone wrong rather than for a wrong code.
constexpr int ClockSearch = 20;

enum class Verdict {
    Accepted,
    Wrong,    // no step near now has this code
    Replayed, // the code's step was used already (or an older one)
    ClockOff, // the code belongs to a step too far from this clock's now
};

// Whether userId has a second factor (false without the table).
bool IsEnrolled(odb::Store &store, int userId);
// When userId enrolled; invalid when not enrolled.
QDateTime EnrolledAt(odb::Store &store, int userId);

// Enrols userId with secret at the clock's time, replacing any earlier
// secret; steps used before are forgotten with it.
void Enrol(odb::Store &store, int userId, const QByteArray &secret);
// Removes the second factor of userId and its recovery codes; the account
// enrols again at its next login. Returns whether it was enrolled.
bool Reset(odb::Store &store, int userId);

// Reset for an administrator's request: the reset and its audit event
// (detail: the account's name; the event names the acting user) in one
// transaction; an account not enrolled is left alone, with no event.
// Returns whether the account was enrolled.
bool ResetAndRecord(odb::Store &store, int userId, const QString &userName);

// The shared secret of userId; empty when not enrolled.
QByteArray Secret(odb::Store &store, int userId);

// Checks code (blanks ignored) for userId at the clock's time and, when
// accepted, records its step, all in one write transaction.
Verdict Verify(odb::Store &store, int userId, const QString &code,
    const SecondFactorSettings &settings);

// Whether code is the code of the secret at the clock's time, within
// Window; for an enrolment that is not stored yet.
bool Matches(const QByteArray &secret, const QString &code, const SecondFactorSettings &settings);

} // namespace SecondFactor

#endif
