#ifndef OSTREL_DB_READTRANSACTION_H
#define OSTREL_DB_READTRANSACTION_H

namespace odb {

class Store;

// Holds one read transaction on a store for a run of reading statements,
// so that they share one shared lock and one check of the page cache
// instead of taking and dropping them statement by statement. Ends when it
// goes out of scope, exceptions included. Inside a transaction of the store
// already it does nothing. Only reads may run while it lives, and nothing
// that waits on the user (a dialog) may run either: it holds the lock.
class ReadTransaction
{
public:
    explicit ReadTransaction(Store &store);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Store &m_store;
    bool m_open;
};

} // namespace odb

#endif
