// Table: moving the cursor, counting and positions, searching, and reading
// rows for grids without moving. Every move asks SQLite; only next() may use
// rows read ahead (tablereadahead.cpp).
#include "platform/db/table.h"

#include "platform/db/errors.h"
#include "platform/db/readtransaction.h"
#include "platform/db/tableprivate.h"

namespace odb {

// After a move: derived fields, then the notifications.
void Table::afterMove(bool found)
{
    // Derived values are computed before the notifications go out, so listeners and AfterScroll
    // handlers read finished fields. Without a row there is nothing to derive and no AfterScroll,
    // but the record change is still announced.
    if (found)
        computeDerived(*this, *d);
    emitRecordChanged();
    if (found)
        fire(Event::AfterScroll);
}

// Places the cursor on the first visible row. It reads either a batch, which leaves the following
// rows ready for next(), or a single row, depending on how far the previous walk went.
void Table::first()
{
    requireOpen(*this);
    endPendingEdit();
    // walkRows leaves out the row first() itself delivered. After a walk over 10 rows it is 9, so
    // 11 are asked for, and getting only 10 back shows that the table ends there. The result stays
    // between atFirst and maxBatch.
    const Store::ReadAhead sizes = d->store->readAhead();
    // The last walk's rows and one more: a walk as long as the last one
    // then learns from its first batch alone that no row follows.
    const int rows = qBound(sizes.atFirst, d->walkRows + 2, sizes.maxBatch);
    // Cleared only after the batch size has been taken from it; the new walk counts from zero.
    d->walkRows = 0;
    bool found = false;
    if (rows > 1) {
        found = readFirstBatch(rows);
    } else {
        // The single-row read passes startsWalk as true, so fetch notes whether the statement had
        // to sort and next() can choose how to read on.
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpFirst, params);
        found = fetch(*d, sql, params, true);
    }
    if (!found) {
        // No row is visible, so the old record must not show through. fill keeps the number of
        // slots, which leaves the buffer usable by field index.
        d->hasRow = false;
        std::fill(d->values.begin(), d->values.end(), QVariant());
    }
    // On an empty table both flags end up true; otherwise only m_bof does.
    m_bof = true;
    m_eof = !found;
    afterMove(found);
}

void Table::last()
{
    requireOpen(*this);
    endPendingEdit();
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpLast, params);
    const bool found = fetch(*d, sql, params);
    if (!found) {
        d->hasRow = false;
        std::fill(d->values.begin(), d->values.end(), QVariant());
    }
    m_eof = true;
    m_bof = !found;
    afterMove(found);
}

// Loads the row after the stored position, leaving the flags and notifications to the caller. It
// works from the position alone, so the row that was current may already be gone.
bool Table::seekAfter()
{
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpNext, params);
    return fetch(*d, sql, params);
}

bool Table::seekBefore()
{
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpPrior, params);
    return fetch(*d, sql, params);
}

// Steps back one row. At the first row the record stays loaded and only m_bof changes, with no
// notification.
void Table::prior()
{
    requireOpen(*this);
    endPendingEdit();
    // With no current row there is no position to step back from, so the walk starts at the end.
    if (!d->hasRow) {
        last();
        return;
    }
    const bool found = seekBefore();
    if (found) {
        m_bof = false;
        m_eof = false;
        afterMove(true);
    } else {
        m_bof = true;
    }
}

// Whether the statement of a cursor operation finds a row.
static bool findsRow(const Table &table, Table::Private &d, Op op)
{
    // Runs in a Statement of its own and never loads the row found, so the record buffer, the
    // position and the rows read ahead stay untouched. That is what lets the const queries below
    // use it.
    QVariantList params;
    Statement st(*d.store, cursorSql(table, d, op, params));
    st.bindAll(params);
    return st.step();
}

bool Table::isEmpty() const
{
    if (!isOpen())
        return true;
    // A record being inserted counts as content even when no stored row is visible.
    if (m_state == State::Insert)
        return false;
    return !findsRow(*this, *d, OpFirst);
}

// Counts the visible rows with a statement on each call; nothing is cached. A closed table has 0.
int Table::recordCount() const
{
    if (!isOpen())
        return 0;
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpCount, params);
    Statement st(*d->store, sql);
    st.bindAll(params);
    st.step();
    return int(st.int64(0));
}

bool Table::hasNext() const
{
    if (!isOpen())
        return false;
    // Without a current row the question becomes whether there is any visible row at all.
    return d->hasRow ? findsRow(*this, *d, OpHasNext) : !isEmpty();
}

bool Table::hasPrior() const
{
    return isOpen() && d->hasRow && findsRow(*this, *d, OpHasPrior);
}

// Zero-based: the number of visible rows before the current one, so a row with three before it
// gives 3, the index setRecNo takes. Gives -1 when closed or without a row.
int Table::recNo() const
{
    if (!isOpen() || !d->hasRow)
        return -1;
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpCountBefore, params);
    Statement st(*d->store, sql);
    st.bindAll(params);
    st.step();
    return int(st.int64(0));
}

void Table::setRecNo(int index)
{
    requireOpen(*this);
    endPendingEdit();
    const int count = recordCount();
    // An empty table has no valid index to clamp to, so first() sets the empty state.
    if (count == 0) {
        first();
        return;
    }
    // Out-of-range indexes go to the nearest end: with 5 rows, 9 becomes 4 and -2 becomes 0.
    index = qBound(0, index, count - 1);
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpAtOffset, params);
    // The offset comes after the values cursorSql has already put in params, matching the order of
    // the placeholders.
    params.append(index);
    const bool found = fetch(*d, sql, params);
    m_bof = index == 0;
    m_eof = false;
    afterMove(found);
}

// Re-reads the current row; when it is gone (or no longer visible), the row
// after its position takes its place, else the one before it.
void Table::readCurrentOrNeighbour()
{
    // With rows A, B, C and the cursor on B, losing B lands on C; losing C instead lands on B. The
    // fallbacks rely on a failed fetch leaving the stored position in place.
    bool found = false;
    if (d->hasRow) {
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpVisibleRowid, params);
        found = fetch(*d, sql, params);
        if (!found)
            found = seekAfter();
        if (!found)
            found = seekBefore();
    } else {
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpFirst, params);
        found = fetch(*d, sql, params);
    }
    if (!found) {
        d->hasRow = false;
        std::fill(d->values.begin(), d->values.end(), QVariant());
    }
    // Both flags are set only when nothing is visible. After landing on a row both are clear, even
    // if it is the first or last.
    m_eof = !found;
    m_bof = !found;
    afterMove(found);
}

void Table::refresh()
{
    requireOpen(*this);
    endPendingEdit();
    readCurrentOrNeighbour();
}

// Shared by findKey and locate: the first visible row, in table order, whose
// columns match values; positions there and returns true when found.
static bool seekMatch(Table &table, Table::Private &d, const QStringList &columns, const QVariantList &values,
                      bool caseInsensitive)
{
    // Values are bound by position, so those of the visible condition must enter params before
    // those of the searched columns, in the order the parts are joined.
    QVariantList params;
    QStringList parts;
    const QString visible = visibleCondition(table, d, params);
    if (!visible.isEmpty())
        parts.append(visible);
    for (int i = 0; i < columns.size(); ++i) {
        // Both callers resolve the names through columnFor, which throws for an unknown one, so
        // the index is valid here.
        const ColumnInfo &info = d.schema.columns[d.schema.columnIndex(columns[i])];
        const QVariant value = toFieldType(values.value(i), info.type);
        const QString column = quoteIdentifier(info.name);
        // In SQL a comparison with NULL by = is never true, so a missing value needs its own
        // condition. For text columns NULL and the empty string count as the same and either one
        // matches.
        if (!value.isValid()) {
            parts.append(info.type == FieldType::String ? QStringLiteral("coalesce(%1,'') = ''").arg(column)
                                                        : column + QStringLiteral(" IS NULL"));
        } else if (caseInsensitive && info.type == FieldType::String) {
            parts.append(d.store->noCaseEquals(column));
            params.append(value);
        } else {
            parts.append(column + QStringLiteral(" = ?"));
            params.append(value);
        }
    }
    const QString sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable
                        + (parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")))
                        + orderBy(d, false) + QStringLiteral(" LIMIT 1");
    return fetch(d, sql, params);
}

// Searches by the index fields, or by the primary key when none are set. A miss returns false
// without changing the flags or notifying.
bool Table::findKey(const QVariantList &keyValues)
{
    requireOpen(*this);
    endPendingEdit();
    QStringList key = splitNames(m_indexFieldNames);
    if (key.isEmpty())
        key = d->schema.primaryKey;
    if (key.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Table %1 has no key to search").arg(m_tableName));
    // Fewer values than key fields search on the leading ones: key A;B with one value compares A
    // only. Surplus values are ignored.
    QStringList columns;
    for (int i = 0; i < key.size() && i < keyValues.size(); ++i)
        columns.append(columnFor(*d, m_tableName, key[i]));
    if (columns.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("findKey needs a key value"));
    if (!seekMatch(*this, *d, columns, keyValues, false))
        return false;
    m_eof = m_bof = false;
    afterMove(true);
    return true;
}

// Unlike findKey it takes any columns, but demands exactly one value for each. CaseInsensitive
// affects text columns only.
bool Table::locate(const QString &fieldNames, const QVariantList &values, int options)
{
    requireOpen(*this);
    endPendingEdit();
    const QStringList names = splitNames(fieldNames);
    if (names.isEmpty() || names.size() != values.size())
        throw EDBEngineError(InvalidRequest, QStringLiteral("locate needs one value per field"));
    QStringList columns;
    for (const QString &name : names)
        columns.append(columnFor(*d, m_tableName, name));
    if (!seekMatch(*this, *d, columns, values, options & CaseInsensitive))
        return false;
    m_eof = m_bof = false;
    afterMove(true);
    return true;
}

// ---------------------------------------------------------------- grids

QStringList Table::displayTextsAt(int index, const QList<Field *> &fields)
{
    // Stays empty when the table is closed, the index is negative or no row exists at that offset.
    QStringList texts;
    if (!isOpen() || index < 0)
        return texts;
    // The row is read into the record buffer for the calculate-fields event,
    // then the current record is put back.
    Private saved;
    saved.values = d->values;
    saved.changed = d->changed;
    saved.modified = d->modified;
    saved.hasRow = d->hasRow;
    saved.rowid = d->rowid;
    saved.orderValues = d->orderValues;
    const State savedState = m_state;
    auto restore = [&] {
        d->values = saved.values;
        d->changed = saved.changed;
        d->modified = saved.modified;
        d->hasRow = saved.hasRow;
        d->rowid = saved.rowid;
        d->orderValues = saved.orderValues;
        m_state = savedState;
    };
    bool found = false;
    try {
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpAtOffset, params);
        params.append(index);
        found = fetch(*d, sql, params);
        // Outside Browse the current row may hold unsaved values. Its stored version has just
        // overwritten them in the buffer, so they are put back before the texts are taken.
        if (found && savedState != State::Browse && saved.hasRow && d->rowid == saved.rowid) {
            restore(); // the row being edited shows its pending values
        } else if (found) {
            // Any other row is shown as a plain stored record, with derived values computed from
            // its own data.
            m_state = State::Browse;
            computeDerived(*this, *d);
        }
        if (found) {
            for (Field *field : fields)
                texts.append(field ? field->displayText() : QString());
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return texts;
}

QList<QStringList> Table::displayTextsOfRows(int first, int count, const QList<Field *> &fields,
                                             QList<qint64> *bookmarks)
{
    QList<QStringList> rows;
    if (!isOpen() || first < 0 || count <= 0)
        return rows;
    const ReadTransaction read(*d->store);
    // Each row is loaded into the record buffer for its derived fields; the
    // current record (and a pending edit) is put back afterwards.
    const QVector<QVariant> savedValues = d->values;
    const QVector<bool> savedChanged = d->changed;
    const bool savedModified = d->modified;
    const bool savedHasRow = d->hasRow;
    const qint64 savedRowid = d->rowid;
    const QVariantList savedOrder = d->orderValues;
    const State savedState = m_state;
    QHash<QString, QVariant> memo;
    auto restore = [&] {
        d->lookupMemo = nullptr;
        d->values = savedValues;
        d->changed = savedChanged;
        d->modified = savedModified;
        d->hasRow = savedHasRow;
        d->rowid = savedRowid;
        d->orderValues = savedOrder;
        m_state = savedState;
    };
    try {
        // This read goes through its own statement and loadRow, not fetch, so it drops the rows
        // read ahead itself.
        d->dropAhead();
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpRowRange, params);
        // The count is bound before the offset: first 20 and count 10 give the rows at indexes 20
        // to 29.
        params.append(count);
        params.append(first);
        Statement st(*d->store, sql);
        st.bindAll(params);
        // Points at a local, so restore() must clear it on every way out, or the table would keep
        // a dangling pointer.
        d->lookupMemo = &memo;
        while (st.step()) {
            loadRow(*d, st.row());
            const bool pending = savedState != State::Browse && savedHasRow && d->rowid == savedRowid;
            if (pending) {
                // The row being edited shows its pending values.
                const qint64 rowid = d->rowid;
                restore();
                // restore() has just cleared the memo, and the remaining rows still need it.
                d->lookupMemo = &memo;
                d->rowid = rowid;
            } else {
                m_state = State::Browse;
                computeDerived(*this, *d);
            }
            QStringList texts;
            for (Field *field : fields)
                texts.append(field ? field->displayText() : QString());
            rows.append(texts);
            // Appended in step with rows, so equal places belong together as long as the caller
            // passes an empty list.
            if (bookmarks)
                bookmarks->append(d->rowid);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return rows;
}

// The bookmark is the rowid; 0 means that there is no current row.
qint64 Table::bookmark() const
{
    return isOpen() && d->hasRow ? d->rowid : 0;
}

bool Table::moveToBookmark(qint64 bookmark)
{
    requireOpen(*this);
    endPendingEdit();
    QVariantList params;
    const qint64 current = d->rowid;
    // cursorSql takes the rowid to look for from the position, so the bookmark is lent to it while
    // the parameters are gathered. The real rowid returns before the fetch, so a miss leaves the
    // position alone.
    d->rowid = bookmark;
    const QString sql = cursorSql(*this, *d, OpVisibleRowid, params);
    d->rowid = current;
    const bool found = fetch(*d, sql, params);
    if (!found)
        return false;
    m_bof = false;
    m_eof = false;
    afterMove(true);
    return true;
}

// The mark combines the bound filter and link values, the condition text and the store's
// generation, so a change in any of these gives a different mark. The sort order is not part of
// it.
QVariantList Table::rowSetMark() const
{
    if (!isOpen())
        return {};
    QVariantList mark;
    const QString where = visibleCondition(*this, *d, mark);
    const Store::Generation generation = d->store->generation();
    mark << where << QVariant::fromValue<quint64>(generation.writes) << generation.header;
    return mark;
}

} // namespace odb
