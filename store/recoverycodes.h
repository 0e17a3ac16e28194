#ifndef OSTREL_STORE_RECOVERYCODES_H
#define OSTREL_STORE_RECOVERYCODES_H

#include <QString>
#include <QStringList>

namespace odb {
class Store;
}

// Recovery codes: one-use codes an enrolled person keeps on paper for the
// day the authenticator is lost. The store keeps only a salted SHA-256 of
// each (mfacode); a code used is removed.
namespace RecoveryCodes {

constexpr int Count = 10;

// Makes Count new codes for userId from the system's random source,
// replacing any earlier ones, and returns them; this is the only time they
// can be shown. Runs in one transaction (a savepoint inside an open one).
QStringList Generate(odb::Store &store, int userId);

// Whether code is one of userId's unused codes; when it is, the code is
// used up in the same write transaction. Case, blanks and hyphens do not
// matter.
bool Use(odb::Store &store, int userId, const QString &code);

// Unused codes of userId (0 without the table).
int Remaining(odb::Store &store, int userId);

// Removes every code of userId (none, or no table, is not an error).
void Clear(odb::Store &store, int userId);

// Whether typed reads as a recovery code rather than a one-time code (it
// holds a letter).
bool IsRecoveryCodeForm(const QString &typed);

} // namespace RecoveryCodes

#endif
