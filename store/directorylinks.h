#ifndef OSTREL_STORE_DIRECTORYLINKS_H
#define OSTREL_STORE_DIRECTORYLINKS_H

#include <QList>
#include <QString>

namespace odb {
class Store;
}

// The links between directory people and users rows (dirlinks,
// SecurityTables): a person's stable identifier (entryUUID, objectGUID)
// names one users row, whatever the person's login name becomes. A users
// row with a link is a directory user; its store password is never used.
namespace DirectoryLinks {

struct Link {
    QString directoryId;   // the stable identifier, as text
    QString userName;      // USER_NAME of the users row
    QString directoryName; // the login name the person last used
};

// The users row linked to directoryId; empty when none is.
QString UserFor(odb::Store &store, const QString &directoryId);
// The users row of the person who last logged in as directoryName; empty
// when none did.
QString UserNamed(odb::Store &store, const QString &directoryName);
// The link of userName; a Link with an empty directoryId when it has none.
Link LinkOf(odb::Store &store, const QString &userName);
// Whether userName is a directory user. False when the store has no links table.
bool IsDirectoryUser(odb::Store &store, const QString &userName);
// Every link, ordered by user name.
QList<Link> All(odb::Store &store);

// Links directoryId to userName (replacing a link either had) and records
// directoryName. Runs inside the caller's write transaction when there is
// one. REQUIRES: the store has the directory tables.
void Add(odb::Store &store, const QString &directoryId, const QString &userName,
    const QString &directoryName);
// Records the login name a linked person used last.
void Rename(odb::Store &store, const QString &directoryId, const QString &directoryName);
// Removes userName's link; not an error when it has none.
void Remove(odb::Store &store, const QString &userName);

} // namespace DirectoryLinks

#endif
