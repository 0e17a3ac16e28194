#ifndef OSTREL_STORE_DIRECTORYCONFIGSTORE_H
#define OSTREL_STORE_DIRECTORYCONFIGSTORE_H

#include "store/directoryconfig.h"

namespace odb {
class Store;
}

// The directory configuration as the store keeps it (dirconfig, dirbind
// and dirgroups, SecurityTables). The service account's password is kept
// scrambled, as the table password is; it is never written anywhere in
// the clear, but whoever holds the table password can read it back, so a
// site that can bind as the person keeps none (KeepsServicePassword).
namespace DirectoryConfigStore {

// Whether the store holds a configuration that is turned on.
bool IsEnabled(odb::Store &store);

// The stored configuration; DirectoryConfig::openLdap() turned off when
// the store has none (no table or no row).
DirectoryConfig Read(odb::Store &store);

// Stores config whole (the group list in its order) in one write
// transaction; a service password without a service account is not kept. Throws Exception, storing nothing, when a value does not fit
// its field or a filter lacks its "%s" / "%d".
// REQUIRES: the store has the directory tables (SecurityTables::Ensure).
void Save(odb::Store &store, const DirectoryConfig &config);

// Whether saving config on store leaves a service password where anyone
// with the table password reads it: a file store, and a service account
// with a password. The server store's own protection is not decided here.
bool KeepsServicePassword(odb::Store &store, const DirectoryConfig &config);

// Why config cannot be stored or used (in English, for the tools' detail);
// empty when it can.
QString Problem(const DirectoryConfig &config);

} // namespace DirectoryConfigStore

#endif
