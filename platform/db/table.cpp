#include "platform/db/table.h"

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/tableprivate.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace odb {

namespace {

// Statement kinds of the cursor; with the null pattern of the position they
// key the cache of generated SQL.
enum Op : quint32 {
    OpFirst, OpLast, OpNext, OpPrior, OpCount, OpCountBefore, OpAtOffset, OpByRowid, OpVisibleRowid,
    OpNextBatch
};

QString quotedList(const QStringList &names, const QString &suffix = QString())
{
    QStringList out;
    for (const QString &name : names)
        out.append(quoteIdentifier(name) + suffix);
    return out.join(QLatin1Char(','));
}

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

} // namespace

Table::Table(QObject *parent) : QObject(parent), d(new Private) {}

Table::~Table()
{
    forceClose();
    if (m_masterSource)
        m_masterSource->m_details.removeAll(this);
    for (DataSource *source : m_dataSources)
        source->m_table = nullptr;
}

// ---------------------------------------------------------------- binding

void Table::setDatabaseName(const QString &name)
{
    if (isOpen() && name != m_databaseName)
        throw EDBEngineError(InvalidRequest, QStringLiteral("Close table %1 before changing its database").arg(m_tableName));
    m_databaseName = name;
}

void Table::setTableName(const QString &name)
{
    if (isOpen() && name != m_tableName)
        throw EDBEngineError(InvalidRequest, QStringLiteral("Close table %1 before changing its name").arg(m_tableName));
    m_tableName = name;
}

Database *Table::database() const
{
    return Session::instance().findDatabase(m_databaseName);
}

// ---------------------------------------------------------------- fields

static Field *addTo(Table *table, Table::Private &d, std::unique_ptr<Field> field)
{
    if (table->isOpen())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Fields are declared before the table opens"));
    if (d.autoFields) {
        d.fields.clear();
        d.autoFields = false;
    }
    if (table->findField(field->fieldName()))
        throw EDBEngineError(InvalidRequest, QStringLiteral("Field %1 is declared twice").arg(field->fieldName()));
    d.fields.push_back(std::move(field));
    return d.fields.back().get();
}

Field *Table::addField(const QString &name)
{
    return addTo(this, *d, std::make_unique<Field>(this, name, FieldType::String, 0, FieldKind::Data));
}

Field *Table::addCalculatedField(const QString &name, FieldType type, int size)
{
    return addTo(this, *d, std::make_unique<Field>(this, name, type, size, FieldKind::Calculated));
}

Field *Table::addLookupField(const QString &name, int size, const QString &keyField, Table *lookupTable,
                             const QString &lookupKeyField, const QString &resultField)
{
    Field *field = addTo(this, *d, std::make_unique<Field>(this, name, FieldType::String, size, FieldKind::Lookup));
    field->setLookup(keyField, lookupTable, lookupKeyField, resultField);
    return field;
}

Field *Table::findField(const QString &name) const
{
    for (const auto &field : d->fields) {
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field *Table::fieldByName(const QString &name) const
{
    Field *field = findField(name);
    if (!field)
        throw EDBEngineError(NotFound, QStringLiteral("%1: field '%2' not found").arg(m_tableName, name));
    return field;
}

QList<Field *> Table::fields() const
{
    QList<Field *> out;
    for (const auto &field : d->fields)
        out.append(field.get());
    return out;
}

void Table::setHandler(Event event, Handler handler)
{
    d->handlers[size_t(event)] = std::move(handler);
}

void Table::fire(Event event)
{
    const Handler &handler = d->handlers[size_t(event)];
    if (handler)
        handler(*this);
}

// ---------------------------------------------------------------- SQL

// Condition of the visible rows (filter and master link) and its values.
static QString visibleCondition(const Table &table, Table::Private &d, QVariantList &params)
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
    if (n == 0) {
        params.append(d.rowid);
        return QStringLiteral("rowid") + rel;
    }
    bool anyNull = false;
    for (const QVariant &v : d.orderValues)
        anyNull = anyNull || !v.isValid();
    if (after && !anyNull) {
        QStringList marks;
        for (int i = 0; i <= n; ++i)
            marks.append(QStringLiteral("?"));
        params.append(d.orderValues);
        params.append(d.rowid);
        return QStringLiteral("(%1,rowid) > (%2)").arg(quotedList(d.orderColumns), marks.join(QLatin1Char(',')));
    }
    QStringList terms;
    for (int i = 0; i <= n; ++i) {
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
            if (after && !d.orderValues[i].isValid()) {
                parts.append(column + QStringLiteral(" IS NOT NULL"));
            } else if (after) {
                parts.append(column + rel);
                params.append(d.orderValues[i]);
            } else {
                parts.append(QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(column));
                params.append(d.orderValues[i]);
            }
        }
        terms.append(QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

static QString orderBy(const Table::Private &d, bool descending)
{
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    QString out = QStringLiteral(" ORDER BY ");
    for (const QString &column : d.orderColumns)
        out += quoteIdentifier(column) + dir + QLatin1Char(',');
    return out + QStringLiteral("rowid") + dir;
}

// Builds the statement of one cursor operation and its values. The text is
// cached per operation and pattern of empty position values.
static QString cursorSql(const Table &table, Table::Private &d, Op op, QVariantList &params)
{
    QVariantList whereParams;
    const QString where = visibleCondition(table, d, whereParams);
    if (op != OpByRowid)
        params.append(whereParams);
    quint32 nullMask = 0;
    for (int i = 0; i < d.orderValues.size() && i < 24; ++i) {
        if (!d.orderValues[i].isValid())
            nullMask |= 1u << i;
    }
    const bool positional = op == OpNext || op == OpNextBatch || op == OpPrior || op == OpCountBefore;
    QString position;
    if (positional)
        position = positionCondition(d, op == OpNext || op == OpNextBatch, params);
    if (op == OpByRowid || op == OpVisibleRowid)
        params.append(d.rowid);
    const quint32 key = quint32(op) | (positional ? nullMask << 8 : 0);
    auto it = d.sqlCache.constFind(key);
    if (it != d.sqlCache.constEnd())
        return *it;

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
    case OpFirst:
    case OpNext:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT 1");
        break;
    case OpNextBatch:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT ?");
        break;
    case OpLast:
    case OpPrior:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, true) + QStringLiteral(" LIMIT 1");
        break;
    case OpAtOffset:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause
              + orderBy(d, false) + QStringLiteral(" LIMIT 1 OFFSET ?");
        break;
    case OpByRowid:
    case OpVisibleRowid:
        sql = QStringLiteral("SELECT ") + d.selectList + QStringLiteral(" FROM ") + d.quotedTable + whereClause;
        break;
    }
    d.sqlCache.insert(key, sql);
    return sql;
}

// Copies the statement's row into the record buffer and the position.
static void loadRow(Table::Private &d, Statement &st)
{
    for (int i = 0; i < d.values.size(); ++i) {
        if (d.fields[i]->fieldKind() != FieldKind::Data)
            d.values[i] = QVariant();
    }
    for (int c = 0; c < d.dataFields.size(); ++c) {
        const int f = d.dataFields[c];
        d.values[f] = st.value(c, d.fields[f]->dataType());
    }
    d.rowid = st.int64(d.rowidColumn);
    d.orderValues.clear();
    for (int i = 0; i < d.orderColumns.size(); ++i)
        d.orderValues.append(st.raw(d.rowidColumn + 1 + i));
    std::fill(d.changed.begin(), d.changed.end(), false);
    d.modified = false;
    d.hasRow = true;
}

// Runs a cursor statement; on a row, loads it and returns true.
static bool fetch(Table::Private &d, const QString &sql, const QVariantList &params)
{
    d.dropAhead();
    Statement st(*d.store, sql);
    st.bindAll(params);
    if (!st.step())
        return false;
    loadRow(d, st);
    return true;
}

// Lookup values, then the calculate-fields event, on the record buffer.
static void computeDerived(Table &table, Table::Private &d)
{
    if (!d.hasDerived)
        return;
    for (size_t i = 0; i < d.fields.size(); ++i) {
        Field *field = d.fields[i].get();
        if (field->fieldKind() == FieldKind::Calculated) {
            d.values[int(i)] = QVariant();
        } else if (field->fieldKind() == FieldKind::Lookup) {
            QVariant result;
            Table *lookup = field->lookupDataSet();
            Field *key = table.findField(field->keyFields());
            Database *database = lookup ? lookup->database() : nullptr;
            if (key && database && !key->isNull()) {
                Store &store = database->store();
                const TableSchema &schema = store.schema(QFileInfo(lookup->tableName()).completeBaseName());
                const int resultColumn = schema.columnIndex(field->lookupResultField());
                const int keyColumn = schema.columnIndex(field->lookupKeyFields());
                if (resultColumn < 0 || keyColumn < 0)
                    throw EDBEngineError(NotFound, QStringLiteral("Lookup field %1: %2 has no field %3")
                                                       .arg(field->fieldName(), lookup->tableName(),
                                                            resultColumn < 0 ? field->lookupResultField()
                                                                             : field->lookupKeyFields()));
                Statement st(store, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 ORDER BY rowid LIMIT 1")
                                        .arg(quoteIdentifier(schema.columns[resultColumn].name),
                                             quoteIdentifier(schema.sqlName),
                                             quoteIdentifier(schema.columns[keyColumn].name)));
                st.bind(1, key->value());
                if (st.step())
                    result = toFieldType(st.value(0, schema.columns[resultColumn].type), field->dataType());
            }
            if (result.isValid() && field->dataType() == FieldType::String && field->size() > 0)
                result = result.toString().left(field->size());
            d.values[int(i)] = result;
        }
    }
    const Table::Handler &calc = d.handlers[size_t(Table::Event::CalcFields)];
    if (calc) {
        d.inCalc = true;
        try {
            calc(table);
        } catch (...) {
            d.inCalc = false;
            throw;
        }
        d.inCalc = false;
    }
}

void Table::recalculate()
{
    computeDerived(*this, *d);
}

// ---------------------------------------------------------------- notifications

void Table::emitRecordChanged()
{
    if (m_dataSources.isEmpty())
        return;
    // Copies: a listener may add or remove data sources or details.
    const QList<DataSource *> sources = m_dataSources;
    for (DataSource *source : sources) {
        const QList<Table *> details = source->m_details;
        for (Table *detail : details)
            detail->masterChanged();
    }
    for (DataSource *source : sources)
        emit source->dataChanged(nullptr);
}

void Table::emitStateChanged()
{
    const QList<DataSource *> sources = m_dataSources;
    for (DataSource *source : sources)
        emit source->stateChanged();
}

void Table::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emitStateChanged();
}

// ---------------------------------------------------------------- open / close

void Table::open()
{
    if (isOpen())
        return;
    fire(Event::BeforeOpen);
    Database *db = database();
    if (!db || !db->isConnected())
        throw EDBEngineError(NotFound, QStringLiteral("Database %1 is not connected (table %2)")
                                           .arg(m_databaseName, m_tableName));
    Store &store = db->store();
    const QString base = QFileInfo(m_tableName).completeBaseName();
    const TableSchema schema = store.schema(base);

    if (d->fields.empty() || d->autoFields) {
        d->fields.clear();
        for (const ColumnInfo &column : schema.columns)
            d->fields.push_back(std::make_unique<Field>(this, column.name, column.type, column.size, FieldKind::Data));
        d->autoFields = true;
    }
    d->dataFields.clear();
    d->fieldColumn.clear();
    d->hasDerived = false;
    QStringList selected;
    for (size_t i = 0; i < d->fields.size(); ++i) {
        Field *field = d->fields[i].get();
        field->m_index = int(i);
        int column = -1;
        if (field->fieldKind() == FieldKind::Data) {
            column = schema.columnIndex(field->fieldName());
            if (column < 0)
                throw EDBEngineError(NotFound, QStringLiteral("%1: field '%2' not found")
                                                   .arg(m_tableName, field->fieldName()));
            field->m_type = schema.columns[column].type;
            field->m_size = schema.columns[column].size;
            d->dataFields.append(int(i));
            selected.append(schema.columns[column].name);
        } else {
            d->hasDerived = true;
        }
        d->fieldColumn.append(column);
    }

    QStringList order = splitNames(m_indexFieldNames);
    if (order.isEmpty())
        order = schema.primaryKey;
    QStringList orderColumns;
    for (const QString &name : order) {
        const int column = schema.columnIndex(name);
        if (column < 0)
            throw EDBEngineError(NotFound, QStringLiteral("%1: index field '%2' not found").arg(m_tableName, name));
        orderColumns.append(schema.columns[column].name);
    }
    // Master fields pair with the index fields in order, or the same names.
    QStringList detailColumns;
    for (int i = 0; i < d->masterFields.size(); ++i) {
        const QString name = i < splitNames(m_indexFieldNames).size() ? splitNames(m_indexFieldNames)[i]
                                                                       : d->masterFields[i];
        const int column = schema.columnIndex(name);
        if (column < 0)
            throw EDBEngineError(NotFound, QStringLiteral("%1: master field '%2' not found").arg(m_tableName, name));
        detailColumns.append(schema.columns[column].name);
    }
    SqlCondition filter = parseFilter(m_filter, schema);

    d->database = db;
    d->store = &store;
    d->schema = schema;
    d->quotedTable = quoteIdentifier(schema.sqlName);
    d->orderColumns = orderColumns;
    d->detailColumns = detailColumns;
    d->filter = filter;
    d->sqlCache.clear();
    d->selectList = (selected.isEmpty() ? QString() : quotedList(selected) + QLatin1Char(','))
                    + QStringLiteral("rowid")
                    + (orderColumns.isEmpty() ? QString() : QLatin1Char(',') + quotedList(orderColumns));
    d->rowidColumn = selected.size();
    d->values = QVector<QVariant>(int(d->fields.size()));
    d->changed = QVector<bool>(int(d->fields.size()), false);
    d->hasRow = false;
    d->modified = false;
    d->orderValues.clear();
    d->masterSeen = false;
    db->attachTable(this);

    m_state = State::Browse;
    try {
        first();
    } catch (...) {
        forceClose();
        throw;
    }
    emitStateChanged();
    fire(Event::AfterOpen);
}

void Table::close()
{
    if (!isOpen())
        return;
    endPendingEdit();
    fire(Event::BeforeClose);
    forceClose();
    fire(Event::AfterClose);
}

void Table::forceClose()
{
    if (!isOpen())
        return;
    if (d->database)
        d->database->detachTable(this);
    d->dropAhead();
    d->database = nullptr;
    d->store = nullptr;
    d->hasRow = false;
    d->modified = false;
    d->sqlCache.clear();
    std::fill(d->values.begin(), d->values.end(), QVariant());
    m_state = State::Inactive;
    m_eof = m_bof = true;
    emitStateChanged();
    for (DataSource *source : m_dataSources)
        emit source->dataChanged(nullptr);
}

bool Table::isModified() const
{
    return (m_state == State::Edit || m_state == State::Insert) && d->modified;
}

// ---------------------------------------------------------------- settings

void Table::setIndexFieldNames(const QString &names)
{
    if (names == m_indexFieldNames)
        return;
    if (!isOpen()) {
        m_indexFieldNames = names;
        return;
    }
    QStringList columns;
    for (const QString &name : splitNames(names)) {
        const int column = d->schema.columnIndex(name);
        if (column < 0)
            throw EDBEngineError(NotFound, QStringLiteral("%1: index field '%2' not found").arg(m_tableName, name));
        columns.append(d->schema.columns[column].name);
    }
    endPendingEdit();
    m_indexFieldNames = names;
    d->orderColumns = columns.isEmpty() ? d->schema.primaryKey : columns;
    QStringList selected;
    for (int f : d->dataFields)
        selected.append(d->schema.columns[d->fieldColumn[f]].name);
    d->selectList = (selected.isEmpty() ? QString() : quotedList(selected) + QLatin1Char(','))
                    + QStringLiteral("rowid")
                    + (d->orderColumns.isEmpty() ? QString() : QLatin1Char(',') + quotedList(d->orderColumns));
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
    if (m_masterSource)
        m_masterSource->m_details.removeAll(this);
    m_masterSource = source;
    if (m_masterSource)
        m_masterSource->m_details.append(this);
    if (isOpen()) {
        endPendingEdit();
        d->sqlCache.clear();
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
    Table *master = m_masterSource->dataSet();
    for (const QString &name : d->masterFields) {
        Field *field = master && master->isOpen() ? master->findField(name) : nullptr;
        values.append(field ? field->value() : QVariant());
    }
    if (d->masterSeen && values == d->lastMasterValues)
        return;
    d->masterSeen = true;
    d->lastMasterValues = values;
    endPendingEdit();
    first();
}

// ---------------------------------------------------------------- movement

static void requireOpen(const Table &table)
{
    if (!table.isOpen())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Table %1 is not open").arg(table.tableName()));
}

void Table::endPendingEdit()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (d->modified)
        post();
    else
        cancel();
}

// After a move: derived fields, then the notifications.
void Table::afterMove(bool found)
{
    if (found)
        computeDerived(*this, *d);
    emitRecordChanged();
    if (found)
        fire(Event::AfterScroll);
}

void Table::first()
{
    requireOpen(*this);
    endPendingEdit();
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpFirst, params);
    const bool found = fetch(*d, sql, params);
    if (!found) {
        d->hasRow = false;
        std::fill(d->values.begin(), d->values.end(), QVariant());
    }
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

void Table::next()
{
    requireOpen(*this);
    endPendingEdit();
    if (!d->hasRow) {
        first();
        return;
    }
    const bool found = aheadStillValid() ? takeAhead() : readAhead();
    if (found) {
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

// Reads the row after the current one and, on a walk, the next few after
// it (doubling with each batch up to 256).
bool Table::readAhead()
{
    const int streak = d->walkStreak;
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpNextBatch, params);
    const int batch = 1 << qMin(streak, 8);
    params.append(batch);
    const Store::Generation generation = d->store->generation();
    d->dropAhead();
    Statement st(*d->store, sql);
    st.bindAll(params);
    if (!st.step())
        return false;
    loadRow(*d, st);
    const int columns = d->dataFields.size();
    const int orderColumns = d->orderColumns.size();
    QVector<FieldType> types(columns);
    for (int c = 0; c < columns; ++c)
        types[c] = d->fields[d->dataFields[c]]->dataType();
    d->aheadValues.resize(columns * (batch - 1));
    d->aheadRowids.resize(batch - 1);
    d->aheadOrder.resize(orderColumns * (batch - 1));
    int rows = 0;
    while (rows < batch - 1 && st.step()) {
        QVariant *values = d->aheadValues.data() + rows * columns;
        for (int c = 0; c < columns; ++c)
            values[c] = st.value(c, types[c]);
        d->aheadRowids[rows] = st.int64(d->rowidColumn);
        QVariant *order = d->aheadOrder.data() + rows * orderColumns;
        for (int i = 0; i < orderColumns; ++i)
            order[i] = st.raw(d->rowidColumn + 1 + i);
        ++rows;
    }
    d->aheadRowids.resize(rows);
    d->aheadGeneration = generation;
    d->walkStreak = streak + 1;
    return true;
}

bool Table::takeAhead()
{
    const int row = d->aheadNext++;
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

void Table::prior()
{
    requireOpen(*this);
    endPendingEdit();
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

bool Table::isEmpty() const
{
    if (!isOpen())
        return true;
    if (m_state == State::Insert)
        return false;
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpFirst, params);
    Statement st(*d->store, sql);
    st.bindAll(params);
    return !st.step();
}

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
    if (count == 0) {
        first();
        return;
    }
    index = qBound(0, index, count - 1);
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpAtOffset, params);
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

static QString columnFor(const Table::Private &d, const QString &tableName, const QString &name)
{
    const int column = d.schema.columnIndex(name);
    if (column < 0)
        throw EDBEngineError(NotFound, QStringLiteral("%1: field '%2' not found").arg(tableName, name));
    return d.schema.columns[column].name;
}

// Shared by findKey and locate: the first visible row, in table order, whose
// columns match values; positions there and returns true when found.
static bool seekMatch(Table &table, Table::Private &d, const QStringList &columns, const QVariantList &values,
                      bool caseInsensitive)
{
    QVariantList params;
    QStringList parts;
    const QString visible = visibleCondition(table, d, params);
    if (!visible.isEmpty())
        parts.append(visible);
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnInfo &info = d.schema.columns[d.schema.columnIndex(columns[i])];
        const QVariant value = toFieldType(values.value(i), info.type);
        const QString column = quoteIdentifier(info.name);
        if (!value.isValid()) {
            parts.append(info.type == FieldType::String ? QStringLiteral("ifnull(%1,'') = ''").arg(column)
                                                        : column + QStringLiteral(" IS NULL"));
        } else if (caseInsensitive && info.type == FieldType::String) {
            parts.append(column + QStringLiteral(" = ? COLLATE QNOCASE"));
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

bool Table::findKey(const QVariantList &keyValues)
{
    requireOpen(*this);
    endPendingEdit();
    QStringList key = splitNames(m_indexFieldNames);
    if (key.isEmpty())
        key = d->schema.primaryKey;
    if (key.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Table %1 has no key to search").arg(m_tableName));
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
            Statement st(store, sql);
            st.bindAll(params);
            st.step();
            d->rowid = sqlite3_last_insert_rowid(store.handle());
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
                                        .arg(d->quotedTable, sets.join(QLatin1Char(','))));
                st.bindAll(params);
                st.step();
                if (sqlite3_changes(store.handle()) == 0)
                    throw EDBEngineError(StoreFailure,
                                         QStringLiteral("%1: the record was deleted by another user").arg(m_tableName));
            }
        }
        fire(Event::AfterWrite);
        store.commit();
    } catch (...) {
        store.rollback();
        throw;
    }
    d->hasRow = true;
    m_state = State::Browse;
    // The stored row stays current, even if the filter no longer shows it.
    QVariantList params;
    const QString sql = cursorSql(*this, *d, OpByRowid, params);
    const bool found = fetch(*d, sql, params);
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

// ---------------------------------------------------------------- grids

QStringList Table::displayTextsAt(int index, const QList<Field *> &fields)
{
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
        if (found && savedState != State::Browse && saved.hasRow && d->rowid == saved.rowid) {
            restore(); // the row being edited shows its pending values
        } else if (found) {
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

} // namespace odb
