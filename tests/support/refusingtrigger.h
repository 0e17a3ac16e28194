#ifndef OSTREL_TESTS_REFUSINGTRIGGER_H
#define OSTREL_TESTS_REFUSINGTRIGGER_H

#include "platform/db/store.h"

#include <QString>

// Fault injection on either kind of store: a trigger that makes every
// statement of one kind on a table fail (when `when` holds for the row).
// event: "BEFORE INSERT", "BEFORE UPDATE" or "BEFORE DELETE".
inline void addRefusingTrigger(odb::Store &store, const QString &name, const QString &event,
                               const QString &table, const QString &message, const QString &when = QString())
{
    if (odb::Store::isServerLocation(store.directory())) {
        store.exec(QStringLiteral("CREATE FUNCTION %1_fn() RETURNS trigger LANGUAGE plpgsql AS"
                                  " $$ BEGIN RAISE EXCEPTION '%2'; END $$")
                       .arg(name, message));
        store.exec(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION %1_fn()")
                       .arg(name, event, table,
                            when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
        return;
    }
    store.exec(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                   .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when,
                        message));
}

inline void dropRefusingTrigger(odb::Store &store, const QString &name, const QString &table)
{
    if (odb::Store::isServerLocation(store.directory())) {
        store.exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        store.exec(QStringLiteral("DROP FUNCTION %1_fn()").arg(name));
        return;
    }
    store.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
}

#endif
