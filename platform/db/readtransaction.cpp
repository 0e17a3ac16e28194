#include "platform/db/readtransaction.h"

#include "platform/db/store.h"

#include <sqlite3.h>

namespace odb {

ReadTransaction::ReadTransaction(Store &store) : m_store(store)
{
    sqlite3 *db = m_store.handle();
    // A transaction of the store (or one begun on the handle) already
    // keeps the lock; nesting would gain nothing.
    if (m_store.depth() > 0 || !sqlite3_get_autocommit(db))
        return;
    // A deferred BEGIN takes no lock until the first read, so it cannot
    // wait or fail on another writer; if it fails anyway the statements
    // simply run one by one as before.
    m_open = sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ReadTransaction::~ReadTransaction()
{
    if (!m_open)
        return;
    sqlite3 *db = m_store.handle();
    if (sqlite3_get_autocommit(db))
        return; // already ended by SQLite itself
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace odb
