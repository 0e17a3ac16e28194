// Table: which rows are visible and in what order: the index fields, the
// filter and the master-detail link. Changing any of them moves to the
// first visible row.
#include "platform/db/table.h"

#include "platform/db/errors.h"
#include "platform/db/datasource.h"
#include "platform/db/tableprivate.h"

namespace odb {

// ---------------------------------------------------------------- settings

void Table::setIndexFieldNames(const QString &names)
{
    if (names == m_indexFieldNames)
        return;
    if (!isOpen()) {
        m_indexFieldNames = names;
        return;
    }
    // All names are resolved before anything changes, so an unknown one throws with the old order
    // and any pending edit intact.
    QStringList columns;
    for (const QString &name : splitNames(names)) {
        const int column = d->schema.columnIndex(name);
        if (column < 0)
            throw EDBEngineError(NotFound, QStringLiteral("%1: index field '%2' not found").arg(m_tableName, name));
        columns.append(d->schema.columns[column].name);
    }
    endPendingEdit();
    m_indexFieldNames = names;
    // Empty names fall back to the primary key. This must precede buildSelectList, because the
    // select list also carries the order columns.
    d->orderColumns = columns.isEmpty() ? d->schema.primaryKey : columns;
    QStringList selected;
    for (int f : d->dataFields)
        selected.append(d->schema.columns[d->fieldColumn[f]].name);
    buildSelectList(*d, selected);
    // The cached statements contain the old order and select list.
    d->sqlCache.clear();
    first();
}

void Table::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    if (!isOpen()) {
        m_filter = filter;
        return;
    }
    // Parse first: a text that cannot be read changes nothing.
    SqlCondition parsed = parseFilter(filter, d->schema);
    endPendingEdit();
    m_filter = filter;
    d->filter = parsed;
    d->sqlCache.clear();
    // An inactive filter does not affect which rows are visible, so the cursor stays where it is.
    if (m_filtered)
        first();
}

void Table::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (!isOpen()) {
        m_filtered = filtered;
        return;
    }
    endPendingEdit();
    m_filtered = filtered;
    d->sqlCache.clear();
    first();
}

void Table::setMasterSource(DataSource *source)
{
    if (source == m_masterSource)
        return;
    // The source keeps a list of its detail tables. Leaving the old list before joining the new
    // one keeps this table from being notified by both, and happens even while closed.
    if (m_masterSource)
        m_masterSource->m_details.removeAll(this);
    m_masterSource = source;
    if (m_masterSource)
        m_masterSource->m_details.append(this);
    if (isOpen()) {
        endPendingEdit();
        d->sqlCache.clear();
        // Forgets the last master values, so the next masterChanged() is not skipped just because
        // the new master holds equal ones.
        d->masterSeen = false;
        first();
    }
}

void Table::setMasterFields(const QString &fields)
{
    const QStringList names = splitNames(fields);
    if (!isOpen()) {
        d->masterFields = names;
        return;
    }
    QStringList columns;
    const QStringList index = splitNames(m_indexFieldNames);
    for (int i = 0; i < names.size(); ++i) {
        // Master fields pair with index fields by place, and past the end of the index by their
        // own name. With index CustNo and master fields Id;Year, CustNo follows Id and Year
        // follows Year.
        const QString name = i < index.size() ? index[i] : names[i];
        const int column = d->schema.columnIndex(name);
        if (column < 0)
            throw EDBEngineError(NotFound, QStringLiteral("%1: master field '%2' not found").arg(m_tableName, name));
        columns.append(d->schema.columns[column].name);
    }
    endPendingEdit();
    d->masterFields = names;
    d->detailColumns = columns;
    d->sqlCache.clear();
    first();
}

void Table::masterChanged()
{
    if (!isOpen() || !m_masterSource || d->masterFields.isEmpty())
        return;
    QVariantList values;
    // A closed or absent master, or a field it lacks, contributes a null value instead of an
    // error.
    Table *master = m_masterSource->dataSet();
    for (const QString &name : d->masterFields) {
        Field *field = master && master->isOpen() ? master->findField(name) : nullptr;
        values.append(field ? field->value() : QVariant());
    }
    // Changes in the master that leave the linking values alone must not throw the detail back to
    // its first row.
    if (d->masterSeen && values == d->lastMasterValues)
        return;
    d->masterSeen = true;
    d->lastMasterValues = values;
    endPendingEdit();
    first();
}

} // namespace odb
