// The statements of a table's cursor, built from its order, filter, master
// link and position, and the copying of a result row into the record buffer.
#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/tableprivate.h"

namespace odb {

// Quotes each name on its own and puts the suffix after the closing quote. An empty list gives an
// empty string, so buildSelectList() adds its comma only before a list that has entries.
QString quotedList(const QStringList &names, const QString &suffix)
{
    QStringList out;
    for (const QString &name : names)
        out.append(quoteIdentifier(name) + suffix);
    return out.join(QLatin1Char(','));
}

// Spaces around a name are dropped and so are blank parts: "A; B;;" gives A and B.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &part : names.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

// Condition of the visible rows (filter and master link) and its values.
QString visibleCondition(const Table &table, Table::Private &d, QVariantList &params)
{
    QStringList parts;
    if (table.isFiltered() && !d.filter.isEmpty()) {
        parts.append(d.filter.sql);
        params.append(d.filter.params);
    }
    if (table.masterSource() && !d.masterFields.isEmpty()) {
        Table *master = table.masterSource()->dataSet();
        for (int i = 0; i < d.masterFields.size(); ++i) {
            parts.append(quoteIdentifier(d.detailColumns[i]) + QStringLiteral(" = ?"));
            // With the master closed or the field unknown, an empty value is still appended, so
            // marks and values keep pairing up. Compared as NULL, it matches no row.
            Field *field = master && master->isOpen() ? master->findField(d.masterFields[i]) : nullptr;
            params.append(field ? field->value() : QVariant());
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// "The row lies after (or before) the current position" in the table's
// order, where an empty value sorts first. Without empties a row-value
// comparison serves (and lets SQLite use the key index).
static QString positionCondition(Table::Private &d, bool after, QVariantList &params)
{
    const int n = d.orderColumns.size();
    const QString rel = after ? QStringLiteral(" > ?") : QStringLiteral(" < ?");
    // Without order columns the rowid alone is the order, and it needs no handling of empties.
    if (n == 0) {
        params.append(d.rowid);
        return QStringLiteral("rowid") + rel;
    }
    bool anyNull = false;
    for (const QVariant &v : d.orderValues)
        anyNull = anyNull || !v.isValid();
    // Only the forward case can use this form. A row whose column is NULL makes the comparison
    // NULL and drops out, which is right going forward, as empties lie before any filled position;
    // going backward those rows would be lost.
    if (after && !anyNull) {
        QStringList marks;
        // One mark more than there are order columns, for the rowid.
        for (int i = 0; i <= n; ++i)
            marks.append(QStringLiteral("?"));
        params.append(d.orderValues);
        params.append(d.rowid);
        return QStringLiteral("(%1,rowid) > (%2)").arg(quotedList(d.orderColumns), marks.join(QLatin1Char(',')));
    }
    // One term for each number of leading columns equal to the position, joined by OR. Going
    // forward from A = 5, B empty, rowid 9: A > 5, or A = 5 and B IS NOT NULL, or A = 5 and B IS
    // NULL and rowid > 9. The values appended are 5, 5, 5, 9, in the order of the marks.
    QStringList terms;
    for (int i = 0; i <= n; ++i) {
        // The skip comes before anything is appended, so no value is left without its mark. The
        // rowid term is not skipped, so there is at least one term.
        if (i < n && !after && !d.orderValues[i].isValid())
            continue; // nothing sorts before an empty value
        QStringList parts;
        for (int j = 0; j < i; ++j) {
            const QString column = quoteIdentifier(d.orderColumns[j]);
            if (d.orderValues[j].isValid()) {
                parts.append(column + QStringLiteral(" = ?"));
                params.append(d.orderValues[j]);
            } else {
                parts.append(column + QStringLiteral(" IS NULL"));
            }
        }
        if (i == n) {
            parts.append(QStringLiteral("rowid") + rel);
            params.append(d.rowid);
        } else {
            const QString column = quoteIdentifier(d.orderColumns[i]);
            // Every filled value follows an empty one. This test takes no value, so the text
            // differs from that for a filled position.
            if (after && !d.orderValues[i].isValid()) {
                parts.append(column + QStringLiteral(" IS NOT NULL"));
            } else if (after) {
                parts.append(column + rel);
                params.append(d.orderValues[i]);
            } else {
                // A plain < is not true for NULL, yet rows with an empty value come before this
                // one.
                parts.append(QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(column));
                params.append(d.orderValues[i]);
            }
        }
        terms.append(QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
    }
    // The outer parentheses keep the ORs together when cursorSql() joins this with the filter by
    // AND.
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The rowid comes last and breaks ties, so rows with equal order values still have one fixed
// sequence. It turns round together with the columns, which makes the descending order the exact
// reverse.
QString orderBy(const Table::Private &d, bool descending)
{
    const QString dir = (descending ? QStringLiteral(" DESC") : QString()) + d.store->nullsFirst(descending);
    QString out = QStringLiteral(" ORDER BY ");
    for (const QString &column : d.orderColumns)
        out += quoteIdentifier(column) + dir + QLatin1Char(',');
    return out + QStringLiteral("rowid") + (descending ? QStringLiteral(" DESC") : QString());
}

// Builds the statement of one cursor operation and its values. The text is
// cached per operation and pattern of empty position values.
QString cursorSql(const Table &table, Table::Private &d, Op op, QVariantList &params)
{
    // Collected apart because OpByRowid ignores filter and master link: edit() and post() use it
    // to reach the current row even when the filter hides it.
    QVariantList whereParams;
    const QString where = visibleCondition(table, d, whereParams);
    if (op != OpByRowid)
        params.append(whereParams);
    // Bit i is set when order value i is empty. The 24 bits fit above the eight that the key
    // leaves for the operation.
    quint32 nullMask = 0;
    for (int i = 0; i < d.orderValues.size() && i < 24; ++i) {
        if (!d.orderValues[i].isValid())
            nullMask |= 1u << i;
    }
    const bool positional = op == OpNext || op == OpNextBatch || op == OpPrior || op == OpCountBefore
                            || op == OpHasNext || op == OpHasPrior;
    QString position;
    // Built even when the text is cached, since this call also appends the position's values.
    if (positional)
        position = positionCondition(d, op == OpNext || op == OpNextBatch || op == OpHasNext, params);
    if (op == OpByRowid || op == OpVisibleRowid)
        params.append(d.rowid);
    // With only the second order value empty the mask is 2, which adds 0x200 to the operation.
    // Filter, master link, order and select list are not part of the key, so a cached text holds
    // only while they stay the same.
    const quint32 key = quint32(op) | (positional ? nullMask << 8 : 0);
    auto it = d.sqlCache.constFind(key);
    if (it != d.sqlCache.constEnd())
        return *it;

    // The conditions follow the order in which their values were appended above: visible rows,
    // position, rowid.
    QStringList conditions;
    if (op != OpByRowid && !where.isEmpty())
        conditions.append(where);
    if (positional)
        conditions.append(position);
    if (op == OpByRowid || op == OpVisibleRowid)
        conditions.append(QStringLiteral("rowid = ?"));
    const QString whereClause = conditions.isEmpty() ? QString()
                                                     : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QString sql;
    switch (op) {
    case OpCount:
    case OpCountBefore:
        sql = QStringLiteral("SELECT count(*) FROM ") + d.quotedTable + whereClause;
        break;
    case OpHasNext:
    case OpHasPrior:
        sql = QStringLiteral("SELECT 1 FROM ") + d.quotedTable + whereClause + QStringLiteral(" LIMIT 1");
        break;
    case OpFirst:
    case OpNext:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT 1");
        break;
    // The row count is a value, so one cached text serves every batch size. The caller appends it
    // after the values set here, as readBatch() does.
    case OpNextBatch:
    case OpFirstBatch:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT ?");
        break;
    // Reading in descending order makes the nearest row before the position, or the last of all,
    // the first one returned.
    case OpLast:
    case OpPrior:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, true) + QStringLiteral(" LIMIT 1");
        break;
    case OpAtOffset:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT 1 OFFSET ?");
        break;
    // The caller appends two values here, the row count first and then the offset.
    case OpRowRange:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT ? OFFSET ?");
        break;
    case OpByRowid:
    case OpVisibleRowid:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause;
        break;
    }
    d.sqlCache.insert(key, sql);
    return sql;
}

// Rowid first, then the data fields' columns, then the order columns that
// are not among them: a table read whole lists its columns as stored, which
// a server then returns without building each row anew.
void buildSelectList(Table::Private &d, const QStringList &selected)
{
    // With City and Name selected and an order of name, Zip, the list is rowid, City, Name, Zip.
    // orderSelect then holds DataColumn + 1 for name, found whatever its case, and DataColumn + 2
    // for the added Zip.
    QStringList extra;
    d.orderSelect.clear();
    for (const QString &column : d.orderColumns) {
        int at = -1;
        for (int c = 0; c < selected.size() && at < 0; ++c) {
            if (selected[c].compare(column, Qt::CaseInsensitive) == 0)
                at = DataColumn + c;
        }
        if (at < 0) {
            at = DataColumn + int(selected.size() + extra.size());
            extra.append(column);
        }
        d.orderSelect.append(at);
    }
    d.selectList = QStringLiteral("rowid") + (selected.isEmpty() ? QString() : QLatin1Char(',') + quotedList(selected))
                   + (extra.isEmpty() ? QString() : QLatin1Char(',') + quotedList(extra));
}

// The position is compared with the column in later statements, so it keeps the raw stored value,
// not one converted to the field's type. dataValue is null for an order column that is no data
// field.
QVariant storedOrderValue(const Table::Private &d, const RowReader &row, int i, const QVariant *dataValue)
{
    const int at = d.orderSelect[i];
    // The text a string field holds is the stored text itself.
    if (dataValue && dataValue->userType() == QMetaType::QString && row.isText(at))
        return *dataValue;
    return row.raw(at);
}

// Copies a result's row into the record buffer and the position.
void loadRow(Table::Private &d, const RowReader &row)
{
    // Values of fields that are not data belong to the previous row; they stay empty until
    // computed anew.
    if (d.hasDerived) {
        for (int i = 0; i < d.values.size(); ++i) {
            if (d.fields[i]->fieldKind() != FieldKind::Data)
                d.values[i] = QVariant();
        }
    }
    const int columns = d.dataFields.size();
    for (int c = 0; c < columns; ++c) {
        const int f = d.dataFields[c];
        d.values[f] = row.value(DataColumn + c, d.fields[f]->dataType());
    }
    d.rowid = row.int64(RowidColumn);
    const int orderColumns = d.orderSelect.size();
    if (d.orderValues.size() != orderColumns) {
        d.orderValues.clear();
        for (int i = 0; i < orderColumns; ++i)
            d.orderValues.append(QVariant());
    }
    // Runs after the data fields are loaded, because an order value may be taken from them. An
    // index past the data columns is an added order column.
    for (int i = 0; i < orderColumns; ++i) {
        const int c = d.orderSelect[i] - DataColumn;
        d.orderValues[i] = storedOrderValue(d, row, i, c < columns ? &d.values[d.dataFields[c]] : nullptr);
    }
    // A plain walk has nothing marked as changed and skips the fill.
    if (d.modified || d.anyChanged) {
        std::fill(d.changed.begin(), d.changed.end(), false);
        d.anyChanged = false;
    }
    d.modified = false;
    d.hasRow = true;
}

// Runs a cursor statement; on a row, loads it and returns true.
bool fetch(Table::Private &d, const QString &sql, const QVariantList &params, bool startsWalk)
{
    // Rows read ahead follow the old position and must not be served after this move.
    d.dropAhead();
    Statement st(*d.store, sql);
    st.bindAll(params);
    const bool found = st.step();
    // Noted even when no row came; readAhead() picks its batch size by it.
    if (startsWalk)
        d.lastSorted = st.sorted();
    // Without a row, the record buffer and position stay as they were.
    if (found)
        loadRow(d, st.row());
    return found;
}

void requireOpen(const Table &table)
{
    if (!table.isOpen())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Table %1 is not open").arg(table.tableName()));
}

// Returns the name as the schema spells it, which may differ from the caller's spelling; an
// unknown name throws.
QString columnFor(const Table::Private &d, const QString &tableName, const QString &name)
{
    const int column = d.schema.columnIndex(name);
    if (column < 0)
        throw EDBEngineError(NotFound, QStringLiteral("%1: field '%2' not found").arg(tableName, name));
    return d.schema.columns[column].name;
}

} // namespace odb
