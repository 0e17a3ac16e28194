#ifndef OSTREL_DB_TABLEPRIVATE_H
#define OSTREL_DB_TABLEPRIVATE_H

#include "platform/db/filterparser.h"
#include "platform/db/store.h"
#include "platform/db/table.h"

#include <QHash>
#include <array>

namespace odb {

class Database;

// The inside of a Table: its layout once open, the record buffer and the
// position of the current row. Shared by table.cpp and field.cpp.
struct Table::Private {
    std::vector<std::unique_ptr<Field>> fields;
    bool autoFields = false; // fields made by open() from the stored columns
    std::array<Handler, 16> handlers;

    // Set while open.
    Database *database = nullptr;
    Store *store = nullptr;
    TableSchema schema;
    QString quotedTable;
    QVector<int> dataFields;   // indexes (in fields) of data fields, select order
    QVector<int> fieldColumn;  // per field: schema column, or -1
    QStringList orderColumns;  // actual column names, rowid implied last
    QString selectList;        // data columns, rowid, order columns
    int rowidColumn = 0;       // in the select list
    QStringList masterFields;  // names in the master's table
    QStringList detailColumns; // matching columns of this table
    SqlCondition filter;       // parsed filter (applied when filtered)
    QHash<quint32, QString> sqlCache;

    // The record buffer and position of the current row.
    QVector<QVariant> values;
    QVector<bool> changed;
    bool modified = false;
    bool hasRow = false;
    qint64 rowid = 0;
    QVariantList orderValues;
    // Position to return to when an insert is cancelled.
    bool savedHasRow = false;
    qint64 savedRowid = 0;
    QVariantList savedOrderValues;

    bool inCalc = false;
    bool hasDerived = false; // calculated or lookup fields exist
    QVariantList lastMasterValues;
    bool masterSeen = false;
};

} // namespace odb

#endif
