#ifndef OSTREL_SETUP_MAKETBLS_H
#define OSTREL_SETUP_MAKETBLS_H

#include <QList>
#include <QString>

namespace odb {
class Database;
class Table;
}

// Creates or rebuilds the six security tables in the directory of db under
// the scrambled table password, with the busy cursor shown. The tables of
// openTables that are open are closed first (last to first) and reopened
// afterwards (again last to first), also when the work fails; a table that
// cannot be reopened stays closed. Engine failures other than "table exists"
// end the work and are raised; the tables already processed stay as they are.
// See StoreBuilder::BuildTables for what create and rebuild mean.
void CreateTables(odb::Database &db, const QString &scrambledPassword,
    const QList<odb::Table *> &openTables = {});

#endif
