#ifndef OSTREL_STORE_PASSWORDVAULT_H
#define OSTREL_STORE_PASSWORDVAULT_H

#include <QString>

namespace odb {
class Store;
class Table;
}

// Where account passwords and their history are kept. USER_PWD of users.DB
// and history.db holds a reference: a marker and random characters, from
// which nothing about the password can be found. The password's one-way
// hash (PasswordHash) lives in the pwdhash table under that reference,
// with the account's identifier. A reference without a hash row never
// verifies: that is how an account without a usable password (a directory
// person's) is kept.
//
// A password change keeps the old reference and its hash: the old
// reference moves into the history row, so the history never needs hashing
// again.
//
// Every function works on the store's connection, inside whatever
// transaction is open there; those that write take a write level of their
// own otherwise.
namespace PasswordVault {

// The site settings this module reads and writes (sitepol).
inline QString CostSetting() { return QStringLiteral("BCRYPT_COST"); }
inline QString FormSetting() { return QStringLiteral("PWD_FORM"); }
inline QString ConvertedForm() { return QStringLiteral("bcrypt"); }

// The hash's cost the store asks for: BCRYPT_COST when it holds a whole
// number in PasswordHash::MinCost..MaxCost, PasswordHash::DefaultCost
// otherwise (missing, damaged or out of range).
int Cost(odb::Store &store);

// Whether stored (a USER_PWD value) has the form of a reference.
bool IsReference(const QString &stored);

// A new reference that names no hash: the unusable password.
QString UnusableReference();

// A password hashed and given its new reference, not yet stored. Hashing
// is the slow part: Prepare() it before a transaction takes the write lock.
struct Prepared {
    QString reference;
    QString hash;
};

// Hashes plain at the store's cost under a new reference. Throws EScramble
// for a character without a Windows-1252 byte (the message names it).
Prepared Prepare(odb::Store &store, const QString &plain);

// Stores a prepared hash for the account userId and returns its reference,
// for USER_PWD.
QString Keep(odb::Store &store, int userId, const Prepared &password);

// Prepare() and Keep() in one: nothing is stored when plain is refused.
QString Keep(odb::Store &store, int userId, const QString &plain);

// Gives the stored users row that users is on the password plain, in one
// write: a new hash under a new reference in USER_PWD, the replaced one's
// hash discarded (see Discard). No history row is added; nothing else of
// the row changes. Throws EScramble (nothing stored) as Prepare does.
// REQUIRES: users is open on a row, browsing.
void SetPassword(odb::Table &users, const QString &plain);

// What Check found.
enum class Outcome {
    Match,
    NoMatch,    // a wrong password, or a reference without a hash
    Unreadable, // a hash row whose text is in no form this code knows
};

// Compares plain with the password kept under reference. Unreadable never
// matches; the caller decides what to record.
Outcome Check(odb::Store &store, const QString &reference, const QString &plain);
inline bool Matches(odb::Store &store, const QString &reference, const QString &plain)
{
    return Check(store, reference, plain) == Outcome::Match;
}

// Whether plain is any password kept in the history of the account
// userId (history.db's references, each checked against its own hash).
bool InHistory(odb::Store &store, int userId, const QString &plain);

// Removes the hash kept under reference, unless the history still names
// it (a replaced password that no history row keeps is of no more use).
// Not an error when there is none.
void Discard(odb::Store &store, const QString &reference);

// Removes every hash kept for the account userId (its password and its
// history). Not an error when there is none, or no pwdhash table.
void Forget(odb::Store &store, int userId);

// Whether the store keeps its passwords in this form already (the
// FormSetting mark).
bool IsConverted(odb::Store &store);

// Converts a store whose USER_PWD fields hold scrambled passwords: every
// users and history row whose value is not a reference is unscrambled,
// hashed and given a reference, in one write transaction that also sets
// the mark and records one PasswordsConverted event with the count (no
// event when nothing needed converting). A failure rolls everything back
// and is raised: the store keeps its old form and the next opening tries
// again. Returns how many values were converted; 0 at once when the mark
// is set. A value that cannot be unscrambled becomes an unusable reference.
// REQUIRES: the store has the pwdhash and sitepol tables.
int Convert(odb::Store &store);

} // namespace PasswordVault

#endif
