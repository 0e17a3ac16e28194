// Table: editing. A post runs in one write transaction with its BeforePost
// handler, a delete in one transaction with its BeforeDelete handler.
#include "platform/db/table.h"

#include "platform/db/errors.h"
#include "platform/db/datasource.h"
#include "platform/db/tableprivate.h"

namespace odb {

void Table::endPendingEdit()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (d->modified)
        post();
    else
        cancel();
}

// ---------------------------------------------------------------- editing

void Table::append()
{
    requireOpen(*this);
    endPendingEdit();
    fire(Event::BeforeInsert);
    d->savedHasRow = d->hasRow;
    d->savedRowid = d->rowid;
    d->savedOrderValues = d->orderValues;
    for (size_t i = 0; i < d->fields.size(); ++i) {
        Field *field = d->fields[i].get();
        d->values[int(i)] = field->fieldKind() == FieldKind::Data
                                ? toFieldType(field->defaultValue(), field->dataType()) : QVariant();
    }
    // A new row of a detail table belongs to the master's current row.
    if (m_masterSource && m_masterSource->dataSet() && m_masterSource->dataSet()->isOpen()) {
        for (int i = 0; i < d->masterFields.size(); ++i) {
            Field *own = findField(d->detailColumns.value(i));
            Field *master = m_masterSource->dataSet()->findField(d->masterFields[i]);
            if (own && master && own->fieldKind() == FieldKind::Data)
                d->values[own->m_index] = toFieldType(master->value(), own->dataType());
        }
    }
    std::fill(d->changed.begin(), d->changed.end(), false);
    m_state = State::Insert;
    computeDerived(*this, *d);
    emitStateChanged();
    emitRecordChanged();
    fire(Event::AfterInsert);
    // Values set while the row is started (defaults, AfterInsert) are part of
    // the blank row: leaving it untouched abandons it. They are still stored.
    for (int f : d->dataFields)
        d->changed[f] = d->changed[f] || d->values[f].isValid();
    d->anyChanged = true;
    d->modified = false;
}

void Table::edit()
{
    requireOpen(*this);
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (!d->hasRow) {
        append();
        return;
    }
    fire(Event::BeforeEdit);
    // Start from the stored row as it is now, not as it was read.
    {
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpByRowid, params);
        if (!fetch(*d, sql, params))
            throw EDBEngineError(StoreFailure, QStringLiteral("%1: the record was deleted by another user").arg(m_tableName));
    }
    computeDerived(*this, *d);
    m_state = State::Edit;
    emitStateChanged();
    emitRecordChanged();
    fire(Event::AfterEdit);
    d->modified = false;
}

void Table::post()
{
    requireOpen(*this);
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    Store &store = *d->store;
    const bool inserting = m_state == State::Insert;
    // Where the store can, the write returns the stored row, unless a
    // handler may still change it before the commit.
    const bool readBack = store.returnsWrittenRows() && !d->handlers[size_t(Event::AfterWrite)];
    const QString returning = readBack ? QStringLiteral(" RETURNING ") + d->selectList : QString();
    // The record as edited, put back when the post fails after the stored
    // row was loaded.
    const QVector<QVariant> editedValues = d->values;
    const QVector<bool> editedChanged = d->changed;
    const QVariantList editedOrder = d->orderValues;
    const qint64 editedRowid = d->rowid;
    const bool editedModified = d->modified;
    const bool editedAnyChanged = d->anyChanged;
    bool loaded = false;
    store.begin(true);
    try {
        fire(Event::BeforePost);
        if (inserting) {
            QStringList columns;
            QStringList marks;
            QVariantList params;
            for (int f : d->dataFields) {
                columns.append(d->schema.columns[d->fieldColumn[f]].name);
                marks.append(QStringLiteral("?"));
                params.append(d->values[f]);
            }
            const QString sql = columns.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->quotedTable)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(d->quotedTable, quotedList(columns), marks.join(QLatin1Char(',')));
            Statement st(store, sql + returning);
            st.bindAll(params);
            loaded = st.step() && readBack;
            if (loaded)
                loadRow(*d, st.row());
            else
                d->rowid = st.insertedRowid();
        } else {
            QStringList sets;
            QVariantList params;
            for (int f : d->dataFields) {
                if (!d->changed[f])
                    continue;
                sets.append(quoteIdentifier(d->schema.columns[d->fieldColumn[f]].name) + QStringLiteral(" = ?"));
                params.append(d->values[f]);
            }
            if (!sets.isEmpty()) {
                params.append(d->rowid);
                Statement st(store, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                        .arg(d->quotedTable, sets.join(QLatin1Char(','))) + returning);
                st.bindAll(params);
                loaded = st.step() && readBack;
                if (st.changes() == 0)
                    throw EDBEngineError(StoreFailure,
                                         QStringLiteral("%1: the record was deleted by another user").arg(m_tableName));
                if (loaded)
                    loadRow(*d, st.row());
            }
        }
        fire(Event::AfterWrite);
        store.commit();
    } catch (...) {
        store.rollback();
        if (loaded) {
            d->values = editedValues;
            d->changed = editedChanged;
            d->anyChanged = editedAnyChanged;
            d->modified = editedModified;
            d->orderValues = editedOrder;
            d->rowid = editedRowid;
        }
        throw;
    }
    d->hasRow = true;
    m_state = State::Browse;
    // The stored row stays current, even if the filter no longer shows it.
    bool found = loaded;
    if (loaded) {
        d->dropAhead();
    } else {
        QVariantList params;
        const QString sql = cursorSql(*this, *d, OpByRowid, params);
        found = fetch(*d, sql, params);
    }
    if (found)
        computeDerived(*this, *d);
    m_eof = m_bof = false;
    emitStateChanged();
    emitRecordChanged();
    fire(Event::AfterPost);
}

void Table::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    fire(Event::BeforeCancel);
    const bool inserting = m_state == State::Insert;
    m_state = State::Browse;
    if (inserting) {
        d->hasRow = d->savedHasRow;
        d->rowid = d->savedRowid;
        d->orderValues = d->savedOrderValues;
    }
    d->modified = false;
    emitStateChanged();
    readCurrentOrNeighbour();
    fire(Event::AfterCancel);
}

void Table::remove()
{
    requireOpen(*this);
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (!d->hasRow)
        throw EDBEngineError(InvalidRequest, QStringLiteral("%1: there is no record to delete").arg(m_tableName));
    Store &store = *d->store;
    // Deferred: a question asked by the handler is answered before any lock;
    // the first statement then takes the write lock.
    store.begin(false);
    try {
        fire(Event::BeforeDelete);
        Statement st(store, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(d->quotedTable));
        st.bind(1, d->rowid);
        st.step();
        store.commit();
    } catch (...) {
        store.rollback();
        throw;
    }
    m_state = State::Browse;
    d->modified = false;
    emitStateChanged();
    // The row after the deleted one becomes current, else the one before.
    bool found = seekAfter();
    if (!found)
        found = seekBefore();
    if (!found) {
        d->hasRow = false;
        std::fill(d->values.begin(), d->values.end(), QVariant());
    }
    m_eof = !found;
    m_bof = !found;
    afterMove(found);
    fire(Event::AfterDelete);
}

} // namespace odb
