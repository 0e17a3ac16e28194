/*
 * Pairs beginRead() with endRead(), which is called only if beginRead() returned true.
 */
#include "platform/db/readtransaction.h"

#include "platform/db/store.h"

namespace odb {

ReadTransaction::ReadTransaction(Store &store) : m_store(store), m_open(store.beginRead()) {}

ReadTransaction::~ReadTransaction()
{
    if (m_open)
        m_store.endRead();
}

} // namespace odb
