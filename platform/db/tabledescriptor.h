#ifndef OSTREL_DB_TABLEDESCRIPTOR_H
#define OSTREL_DB_TABLEDESCRIPTOR_H

#include "platform/db/field.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace odb {

/// One field of a TableDescriptor.
struct FieldDescriptor {
    /// The field's name.
    QString name;
    /// The field's type.
    FieldType type;
    int size = 0; ///< characters, String only
};

/// What the setup program hands to Database::createTable and
/// Database::restructureTable: one table of the store with its layout, its
/// primary key (empty: none), its lookup indexes and the store's table
/// password (scrambled form).
struct TableDescriptor {
    QString fileName; ///< "users.DB"; the base name names the table
    /// Kept for the tools; every table is of the store's one kind.
    QString tableType = QStringLiteral("PARADOX");
    /// The store's table password (scrambled form).
    QString masterPassword;
    /// The fields, in order.
    QList<FieldDescriptor> fields;
    /// The primary key's fields, in order (empty: none).
    QStringList primaryKey;
    /// Non-unique lookup indexes, each on the listed fields: they make
    /// searches on those fields fast and change no key or result.
    QList<QStringList> lookupIndexes;
    /// Kept for the tools; text is stored as Unicode.
    QString langDriver = QStringLiteral("ANSII850");
};

} // namespace odb

#endif
