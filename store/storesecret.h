#ifndef OSTREL_STORE_STORESECRET_H
#define OSTREL_STORE_STORESECRET_H

#include <QByteArray>
#include <QString>

namespace odb {
class Store;
}

// Random keys kept in the store's secrets table, one per use, shared by
// every workstation of the store. A key is made the first time it is asked
// for; two workstations asking at once end up with the same one.
namespace StoreSecret {

// The key named name (32 random bytes). Throws EDBEngineError when the
// store has no secrets table or the key cannot be made (a store that can
// only be read).
QByteArray key(odb::Store &store, const QString &name);

} // namespace StoreSecret

#endif
