#ifndef OSTREL_DB_TABLEDESCRIPTOR_H
#define OSTREL_DB_TABLEDESCRIPTOR_H

#include "platform/db/field.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace odb {

struct FieldDescriptor {
    QString name;
    FieldType type;
    int size = 0; // characters, String only
};

// What the setup program hands to Database::createTable and
// Database::restructureTable: one table of the store with its layout, its
// primary key (empty: none), its lookup indexes and the store's table
// password (scrambled form).
struct TableDescriptor {
    QString fileName; // "users.DB"; the base name names the table
    QString tableType = QStringLiteral("PARADOX");
    QString masterPassword;
    QList<FieldDescriptor> fields;
    QStringList primaryKey;
    // Non-unique lookup indexes, each on the listed fields: they make
    // searches on those fields fast and change no key or result.
    QList<QStringList> lookupIndexes;
    QString langDriver = QStringLiteral("ANSII850");
};

} // namespace odb

#endif
