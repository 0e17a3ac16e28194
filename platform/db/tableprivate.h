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
// position of the current row. Shared by the table's source files and
// field.cpp.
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
    QString selectList;        // rowid, data columns, other order columns
    QVector<int> orderSelect;  // per order column: its place in the select list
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
    // batch instead of one per row; the batch grows with the walk, or holds
    // all the rest when the order needs a sort. Kept flat
    // (row-major) so that a batch costs a few allocations, not one per row.
    QVector<QVariant> aheadValues;  // dataFields.size() per row
    QVector<qint64> aheadRowids;
    QVector<QVariant> aheadOrder;   // orderColumns.size() per row
    // Or the rows as the store holds them, converted as next() reaches
    // them (a server's result is in memory whole anyway).
    std::unique_ptr<HeldRows> aheadHeld;
    int aheadCount = 0;             // rows kept, either way
    int aheadNext = 0;              // next unread row
    Store::Generation aheadGeneration;
    int walkStreak = 0;
    int lastBatch = 0;              // rows the walk's last statement asked for
    // Rows next() has served since the last first(): a table walked far
    // once is likely walked as far again, and first() then reads that many
    // rows in one statement.
    int walkRows = 0;
    bool aheadShort = false;        // the batch held every row that followed
    // The walk's last statement sorted (next() then reads the rest at once).
    bool lastSorted = false;
    bool hasAhead() const { return aheadNext < aheadCount; }
    void dropAhead()
    {
        aheadValues.clear();
        aheadRowids.clear();
        aheadOrder.clear();
        aheadHeld.reset();
        aheadCount = 0;
        aheadNext = 0;
        walkStreak = 0;
        lastBatch = 0;
        aheadShort = false;
        lastSorted = false;
    }

    // While set (a grid's read of many rows), lookup fields look each key
    // up once: the results by field and key.
    QHash<QString, QVariant> *lookupMemo = nullptr;

    bool inCalc = false;
    bool hasDerived = false; // calculated or lookup fields exist
    QVariantList lastMasterValues;
    bool masterSeen = false;
};

// Statement kinds of the cursor; with the null pattern of the position they
// key the cache of generated SQL.
enum Op : quint32 {
    OpFirst, OpLast, OpNext, OpPrior, OpCount, OpCountBefore, OpAtOffset, OpByRowid, OpVisibleRowid,
    OpNextBatch, OpFirstBatch, OpRowRange, OpHasNext, OpHasPrior
};

// Helpers shared by the table's source files (tablesql.cpp unless noted).
QString quotedList(const QStringList &names, const QString &suffix = QString());
// "A;B" -> {"A","B"}, blanks dropped.
QStringList splitNames(const QString &names);
// Condition of the visible rows (filter and master link); appends its values.
QString visibleCondition(const Table &table, Table::Private &d, QVariantList &params);
QString orderBy(const Table::Private &d, bool descending);
// Sets the select list from the data fields' columns and the order.
void buildSelectList(Table::Private &d, const QStringList &selected);
// Places in the select list: rowid first, data field c at DataColumn + c.
constexpr int RowidColumn = 0;
constexpr int DataColumn = 1;
QString cursorSql(const Table &table, Table::Private &d, Op op, QVariantList &params);
void loadRow(Table::Private &d, const RowReader &row);
// Order column i of a row as stored; dataValue is the row's value of the
// same column when a data field reads it, else null.
QVariant storedOrderValue(const Table::Private &d, const RowReader &row, int i, const QVariant *dataValue);
// Runs a cursor statement; on a row, loads it and returns true. startsWalk:
// the statement is the first of a walk (first()), and whether it sorted
// tells next() how to read the rows that follow.
bool fetch(Table::Private &d, const QString &sql, const QVariantList &params, bool startsWalk = false);
// Stored name of a column of the table; throws NotFound naming tableName.
QString columnFor(const Table::Private &d, const QString &tableName, const QString &name);
// Throws InvalidRequest unless the table is open.
void requireOpen(const Table &table);
// Lookup values, then the calculate-fields event (table.cpp).
void computeDerived(Table &table, Table::Private &d);

} // namespace odb

#endif
