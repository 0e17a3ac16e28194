#ifndef OSTREL_DB_TABLEPRIVATE_H
#define OSTREL_DB_TABLEPRIVATE_H

#include "platform/db/filterparser.h"
#include "platform/db/store.h"
#include "platform/db/table.h"

#include <QHash>
#include <array>
#include <deque>

namespace odb {

class Database;

// The inside of a Table: its layout once open, the record buffer and the
// position of the current row. Shared by table.cpp and field.cpp.
struct Table::Private {
    std::vector<std::unique_ptr<Field>> fields;
    bool autoFields = false; // fields made by open() from the stored columns
    std::array<Handler, size_t(Table::Event::AfterWrite) + 1> handlers;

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
    bool anyChanged = false; // some entry of changed may be set
    bool modified = false;
    bool hasRow = false;
    qint64 rowid = 0;
    QVariantList orderValues;
    // Position to return to when an insert is cancelled.
    bool savedHasRow = false;
    qint64 savedRowid = 0;
    QVariantList savedOrderValues;

    // Rows read ahead by a forward walk: the rows that follow the current
    // one, used by next() only while the store's generation is unchanged.
    // Any other read or move drops them. Walking stays one statement per
    // batch instead of one per row; the batch grows with the walk. Kept flat
    // (row-major) so that a batch costs a few allocations, not one per row.
    QVector<QVariant> aheadValues;  // dataFields.size() per row
    QVector<qint64> aheadRowids;
    QVector<QVariant> aheadOrder;   // orderColumns.size() per row
    int aheadNext = 0;              // next unread row
    Store::Generation aheadGeneration;
    qint64 aheadCheckedAt = 0;      // msecs of the last generation check
    int walkStreak = 0;
    bool hasAhead() const { return aheadNext < aheadRowids.size(); }
    void dropAhead()
    {
        aheadValues.clear();
        aheadRowids.clear();
        aheadOrder.clear();
        aheadNext = 0;
        walkStreak = 0;
    }

    bool inCalc = false;
    bool hasDerived = false; // calculated or lookup fields exist
    QVariantList lastMasterValues;
    bool masterSeen = false;
};

} // namespace odb

#endif
