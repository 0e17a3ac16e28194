#ifndef OSTREL_ADMIN_STORETRANSACTION_H
#define OSTREL_ADMIN_STORETRANSACTION_H

#include "platform/db/database.h"
#include "platform/db/table.h"

#include <initializer_list>

// Runs fn in one transaction of the store of table: what fn writes is stored
// whole or not at all. On failure a pending insert or edit of any of the
// touched tables is abandoned first, so no cursor keeps a half-written row,
// then the transaction is rolled back and the failure passed on.
template <typename Fn>
void RunInTransaction(odb::Table *table, std::initializer_list<odb::Table *> touched, Fn &&fn)
{
    odb::Database *database = table->database();
    database->startTransaction();
    try {
        fn();
        database->commit();
    } catch (...) {
        for (odb::Table *t : touched) {
            if (t->state() == odb::Table::State::Insert || t->state() == odb::Table::State::Edit)
                t->cancel();
        }
        database->rollback();
        throw;
    }
}

#endif
