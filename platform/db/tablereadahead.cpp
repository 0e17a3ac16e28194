// Table: the forward walk. next() reads the following rows in batches and
// serves them while the store is unchanged.
#include "platform/db/table.h"

#include "platform/db/errors.h"
#include "platform/db/tableprivate.h"

namespace odb {

namespace {

// Batches of an indexed walk start at the store's first batch and grow
// (fourfold on a file) up to its largest, so that a short walk reads little, a walk of
// a few hundred rows takes a handful of statements, and a long one keeps a
// bounded buffer.
// A statement that sorts reads and sorts all the rows after the position
// before it returns the first, whatever its LIMIT; a walk over such an order
// therefore reads the rest in one batch (up to this many rows) instead of
// sorting again for every batch.
constexpr int SortedBatch = 1 << 14;

// Copies the rest of a batch's rows (after the one loaded) for next().
int copyAhead(Table::Private *d, Statement &st, int batch)
{
    const int columns = d->dataFields.size();
    const int orderColumns = d->orderColumns.size();
    QVector<FieldType> types(columns);
    for (int c = 0; c < columns; ++c)
        types[c] = d->fields[d->dataFields[c]]->dataType();
    // Grown as rows come: a large batch often returns only a few.
    int rows = 0;
    while (rows < batch - 1 && st.step()) {
        if (rows == d->aheadRowids.size()) {
            const int more = qBound(8, rows, batch - 1 - rows);
            d->aheadValues.resize(columns * (rows + more));
            d->aheadRowids.resize(rows + more);
            d->aheadOrder.resize(orderColumns * (rows + more));
        }
        QVariant *values = d->aheadValues.data() + rows * columns;
        for (int c = 0; c < columns; ++c)
            values[c] = st.value(DataColumn + c, types[c]);
        d->aheadRowids[rows] = st.int64(RowidColumn);
        QVariant *order = d->aheadOrder.data() + rows * orderColumns;
        for (int i = 0; i < orderColumns; ++i) {
            const int c = d->orderSelect[i] - DataColumn;
            order[i] = storedOrderValue(*d, st.row(), i, c < columns ? &values[c] : nullptr);
        }
        ++rows;
    }
    d->aheadRowids.resize(rows);
    return rows;
}

// Keeps the rest of a batch's rows (after the one loaded) for next(): the
// store's own copy where it has one, else converted now.
void keepAhead(Table::Private *d, Statement &st, int batch, const Store::Generation &generation)
{
    d->aheadHeld = st.holdRest();
    d->aheadCount = d->aheadHeld ? d->aheadHeld->count() : copyAhead(d, st, batch);
    d->aheadShort = d->aheadCount < batch - 1;
    d->lastSorted = st.sorted();
    d->aheadGeneration = generation;
}

} // namespace

void Table::next()
{
    requireOpen(*this);
    endPendingEdit();
    if (!d->hasRow) {
        first();
        return;
    }
    bool found = false;
    if (aheadStillValid())
        found = takeAhead();
    else if (!walkEnded())
        found = readAhead();
    if (found) {
        ++d->walkRows;
        m_bof = false;
        m_eof = false;
        afterMove(true);
    } else {
        m_eof = true;
    }
}

// Rows read ahead serve only while nothing was written to the store. Writes
// of this process are counted exactly; a commit of another process shows
// in the file header, which is looked at once per millisecond of walking at
// most (a row read ahead is then at most that old).
bool Table::aheadStillValid()
{
    if (!d->hasAhead())
        return false;
    const Store::Generation now = d->store->generationWithin(d->aheadGeneration, 1);
    return now == d->aheadGeneration;
}

// The last batch came back short and every row of it has been served: no
// row follows the current one, as long as the store is unchanged since the
// batch was read. A file decides on the file as it is now (one read of its
// header instead of a statement), so a row another process has committed
// is never missed there; on a server, where asking costs a round trip, the
// end may be as old as a row read ahead.
bool Table::walkEnded()
{
    if (!d->aheadShort || d->hasAhead())
        return false;
    const int age = d->store->readAhead().endCheckAgeMs;
    return d->store->generationWithin(d->aheadGeneration, age) == d->aheadGeneration;
}

// Runs a batch statement of the cursor: loads its first row and keeps the
// rest for next(). The rows are tagged with a mark taken before they are
// read, possibly one confirmed a moment ago: a commit in between makes the
// tag older than the rows, which only costs reading them again.
static bool readBatch(const Table &table, Table::Private &d, Op op, int batch)
{
    QVariantList params;
    const QString sql = cursorSql(table, d, op, params);
    params.append(batch);
    const Store::Generation generation = d.store->generationWithin(d.aheadGeneration, 1);
    d.dropAhead();
    Statement st(*d.store, sql);
    st.bindAll(params);
    if (!st.step())
        return false;
    loadRow(d, st.row());
    keepAhead(&d, st, batch, generation);
    return true;
}

// Reads the row after the current one and the next few after it: at least
// the store's first batch and as many as the walk's last statement, growing
// with each later batch up to the store's largest, or all at once when the
// walk's last statement had to sort.
bool Table::readAhead()
{
    const int streak = d->walkStreak;
    const int last = d->lastBatch;
    const Store::ReadAhead sizes = d->store->readAhead();
    const int grown = streak > 0 ? last << sizes.growthShift : last;
    const int batch = d->lastSorted ? SortedBatch : qBound(sizes.firstBatch, grown, sizes.maxBatch);
    if (!readBatch(*this, *d, OpNextBatch, batch))
        return false;
    d->walkStreak = streak + 1;
    d->lastBatch = batch;
    return true;
}

// The first row and the rows after it in one statement: where every
// statement costs a round trip to a server, or when the table's last walk
// went on past its first row (a walk then needs fewer statements).
bool Table::readFirstBatch(int rows)
{
    if (!readBatch(*this, *d, OpFirstBatch, rows))
        return false;
    d->lastBatch = rows;
    return true;
}

bool Table::takeAhead()
{
    const int row = d->aheadNext++;
    if (d->aheadHeld) {
        d->aheadHeld->seek(row);
        loadRow(*d, *d->aheadHeld);
        return true;
    }
    const int columns = d->dataFields.size();
    QVariant *values = d->values.data();
    QVariant *ahead = d->aheadValues.data() + row * columns;
    const int *dataFields = d->dataFields.constData();
    for (int c = 0; c < columns; ++c)
        values[dataFields[c]].swap(ahead[c]);
    const int orderColumns = d->orderColumns.size();
    if (d->orderValues.size() != orderColumns) {
        d->orderValues.clear();
        for (int i = 0; i < orderColumns; ++i)
            d->orderValues.append(QVariant());
    }
    for (int i = 0; i < orderColumns; ++i)
        d->orderValues[i] = std::move(d->aheadOrder[row * orderColumns + i]);
    d->rowid = d->aheadRowids[row];
    if (d->hasDerived) {
        for (int i = 0; i < d->values.size(); ++i) {
            if (d->fields[i]->fieldKind() != FieldKind::Data)
                d->values[i] = QVariant();
        }
    }
    if (d->modified || d->anyChanged) {
        std::fill(d->changed.begin(), d->changed.end(), false);
        d->anyChanged = false;
    }
    d->modified = false;
    d->hasRow = true;
    return true;
}

} // namespace odb
