#ifndef OSTREL_STORE_DIRECTORYACCOUNT_H
#define OSTREL_STORE_DIRECTORYACCOUNT_H

#include <QString>

class TUsers;
struct DirectoryPerson;
namespace odb {
class Store;
}

// The users row of a directory person, made at their first login and kept
// in step with the directory at each later one.
namespace DirectoryAccount {

// Makes or updates person's users row with profileId, through the data
// module so that the row gets its identifier, its audit event and its
// rights as the new-user dialog gives them (one rights row per registered
// menu item, copied from the profile), all in one transaction. A new row
// gets a unique short name (ShortName), a random store password nobody
// knows and a link to person's identifier; a linked row takes the
// directory's display name and profileId (its rights follow the profile
// as at any profile change). Returns the row's USER_NAME; the users table
// is left on it. Engine errors propagate, leaving nothing half-written.
QString Provision(TUsers &module, const DirectoryPerson &person, int profileId);

// A users name for loginName that no row has: loginName itself when it
// fits and is free, else its start with a number that makes it unique.
QString ShortName(odb::Store &store, const QString &loginName);

// A password reference that names no hash (it never verifies), for a row
// whose password is the directory's.
QString UnusablePassword();

} // namespace DirectoryAccount

#endif
