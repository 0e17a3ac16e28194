// Table: construction, binding to a database, fields and handlers, derived
// values, notifications, and opening and closing. Moving is in
// tablecursor.cpp, the forward walk's read-ahead in tablereadahead.cpp,
// editing in tablewrite.cpp, filters and order in tablefilter.cpp, and the
// statements they share in tablesql.cpp.
#include "platform/db/table.h"

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/tableprivate.h"
#include "platform/db/textfit.h"

#include <QFileInfo>

namespace odb {

Table::Table(QObject *parent) : QObject(parent), d(new Private) {}

// Closing comes first, while the data sources still point at this table and can pass its last
// signals on. After that both links are cut: the master's source forgets this detail, and the
// table's own sources lose their pointer, since they may outlive it.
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
    // Only a real change is refused while open; setting the same name again passes and changes
    // nothing.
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
    // Looked up by name on each call rather than kept, so the answer follows what the session has
    // registered now. An open table works with the pointer that open() stored in d instead.
    return Session::instance().findDatabase(m_databaseName);
}

// ---------------------------------------------------------------- fields

static Field *addTo(Table *table, Table::Private &d, std::unique_ptr<Field> field)
{
    // open() sizes the value buffers and column maps to the field list, so the list must not grow
    // while the table is open.
    if (table->isOpen())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Fields are declared before the table opens"));
    // Fields that an earlier open() made from the stored columns give way to the first declared
    // one. They are destroyed here, so pointers to them end with this call.
    if (d.autoFields) {
        d.fields.clear();
        d.autoFields = false;
    }
    // The check ignores case, as findField() does: "Name" and "NAME" count as the same field.
    if (table->findField(field->fieldName()))
        throw EDBEngineError(InvalidRequest, QStringLiteral("Field %1 is declared twice").arg(field->fieldName()));
    d.fields.push_back(std::move(field));
    // The table keeps ownership. The vector holds pointers, so the returned field stays at its
    // address when later fields are added.
    return d.fields.back().get();
}

Field *Table::addField(const QString &name)
{
    // String and 0 are placeholders; open() overwrites them with the type and size of the stored
    // column.
    return addTo(this, *d, std::make_unique<Field>(this, name, FieldType::String, 0, FieldKind::Data));
}

Field *Table::addCalculatedField(const QString &name, FieldType type, int size)
{
    return addTo(this, *d, std::make_unique<Field>(this, name, type, size, FieldKind::Calculated));
}

// The key and result names are not checked by open(). They are resolved when computeDerived()
// first needs the value, which throws NotFound if the lookup table lacks either column.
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

// What a handler throws passes straight to the caller, which is how a before-event stops the
// operation it precedes.
void Table::fire(Event event)
{
    const Handler &handler = d->handlers[size_t(event)];
    if (handler)
        handler(*this);
}

// ---------------------------------------------------------------- derived values

// Lookup values, then the calculate-fields event, on the record buffer.
void computeDerived(Table &table, Table::Private &d)
{
    // hasDerived is set by open() when a field is not of kind Data. Without such a field the
    // CalcFields handler is not called either.
    if (!d.hasDerived)
        return;
    for (size_t i = 0; i < d.fields.size(); ++i) {
        Field *field = d.fields[i].get();
        if (field->fieldKind() == FieldKind::Calculated) {
            // Cleared first, so a value the handler does not set for this record cannot remain
            // from the previous one.
            d.values[int(i)] = QVariant();
        } else if (field->fieldKind() == FieldKind::Lookup) {
            // Stays invalid when the key field is missing or null, the database is not found, or
            // no row matches.
            QVariant result;
            Table *lookup = field->lookupDataSet();
            Field *key = table.findField(field->keyFields());
            Database *database = lookup ? lookup->database() : nullptr;
            // The memo is there only while a caller provides one, to save repeated look-ups. The
            // field's index is part of the key so that two lookup fields with equal key values
            // stay apart: field 4 with key 12 gives "4", the separator, "12".
            const QString memoKey = d.lookupMemo && key
                ? QString::number(i) + QLatin1Char('\x1f') + key->value().toString()
                : QString();
            auto memo = d.lookupMemo && key ? d.lookupMemo->constFind(memoKey) : QHash<QString, QVariant>::const_iterator();
            if (d.lookupMemo && key && memo != d.lookupMemo->constEnd()) {
                result = *memo;
            } else if (key && database && !key->isNull()) {
                Store &store = database->store();
                // The lookup table lends only its database and name. The row is read by a
                // statement of its own, so that table's cursor does not move and it need not be
                // open.
                const TableSchema &schema = store.schema(QFileInfo(lookup->tableName()).completeBaseName());
                const int resultColumn = schema.columnIndex(field->lookupResultField());
                const int keyColumn = schema.columnIndex(field->lookupKeyFields());
                if (resultColumn < 0 || keyColumn < 0)
                    throw EDBEngineError(NotFound, QStringLiteral("Lookup field %1: %2 has no field %3")
                                                       .arg(field->fieldName(), lookup->tableName(),
                                                            resultColumn < 0 ? field->lookupResultField()
                                                                             : field->lookupKeyFields()));
                // Several rows may share the key value; ordering by rowid makes the choice
                // repeatable, the lowest rowid winning.
                Statement st(store, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 ORDER BY rowid LIMIT 1")
                                        .arg(quoteIdentifier(schema.columns[resultColumn].name),
                                             quoteIdentifier(schema.sqlName),
                                             quoteIdentifier(schema.columns[keyColumn].name)));
                st.bind(1, key->value());
                // Read in the stored column's type first, then converted to the type the lookup
                // field declares.
                if (st.step())
                    result = toFieldType(st.value(0, schema.columns[resultColumn].type), field->dataType());
                // A key without a match is remembered too, as an invalid value, so it is not
                // searched for again.
                if (d.lookupMemo)
                    d.lookupMemo->insert(memoKey, result);
            }
            // A size of 0 means no limit, so such a text is left as it is.
            if (result.isValid() && field->dataType() == FieldType::String && field->size() > 0)
                result = fitText(result.toString(), field->size());
            d.values[int(i)] = result;
        }
    }
    // Runs after the loop, so the handler finds the lookup values of this record already in place.
    const Table::Handler &calc = d.handlers[size_t(Table::Event::CalcFields)];
    if (calc) {
        d.inCalc = true;
        try {
            calc(table);
        } catch (...) {
            // The flag must be lowered on this way out as well, or the table would seem to be
            // calculating after the handler failed.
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
    // Details follow the master before anyone hears dataChanged, so a listener that reads a detail
    // table in response finds the rows of the new master record.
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
    // Listeners hear of real changes only; setting the current state again emits nothing.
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
    // Fired while the table is still closed and before any name is resolved, so the handler may
    // still set the database, the table name or the fields. A throw leaves the table closed.
    fire(Event::BeforeOpen);
    Database *db = database();
    if (!db || !db->isConnected())
        throw EDBEngineError(NotFound, QStringLiteral("Database %1 is not connected (table %2)")
                                           .arg(m_databaseName, m_tableName));
    Store &store = db->store();
    // Drops only the last suffix: "users.DB" gives "users", "a.b.DB" gives "a.b".
    const QString base = QFileInfo(m_tableName).completeBaseName();
    // A copy, so the table keeps its layout even when the store forgets its cached schemas.
    const TableSchema schema = store.schema(base);

    // Automatic fields are rebuilt at each opening to follow the stored layout, so field pointers
    // do not carry over from one opening to the next. Declared fields are kept.
    if (d->fields.empty() || d->autoFields) {
        d->fields.clear();
        for (const ColumnInfo &column : schema.columns)
            d->fields.push_back(std::make_unique<Field>(this, column.name, column.type, column.size, FieldKind::Data));
        d->autoFields = true;
    }
    // fieldColumn has one entry per field, -1 for a derived one, while dataFields runs parallel to
    // the selected columns. With fields Data, Calculated, Data, dataFields is 0, 2, two columns
    // are selected, and the middle entry of fieldColumn is -1.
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

    // A keyless table without index fields ends with an empty order, which stands for rowid order.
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
    // With index fields "A" and master fields "X;Y", X is matched against column A by position,
    // and Y, having no index field beside it, against the column named Y.
    for (int i = 0; i < d->masterFields.size(); ++i) {
        const QString name = i < splitNames(m_indexFieldNames).size() ? splitNames(m_indexFieldNames)[i]
                                                                       : d->masterFields[i];
        const int column = schema.columnIndex(name);
        if (column < 0)
            throw EDBEngineError(NotFound, QStringLiteral("%1: master field '%2' not found").arg(m_tableName, name));
        detailColumns.append(schema.columns[column].name);
    }
    // Parsed even while the filter is not applied, so an unreadable text fails the opening either
    // way. The names and the filter are settled before the table attaches to the database, so an
    // error in them leaves it closed.
    SqlCondition filter = parseFilter(m_filter, schema);

    d->database = db;
    d->store = &store;
    d->schema = schema;
    d->quotedTable = quoteIdentifier(schema.sqlName);
    d->orderColumns = orderColumns;
    d->detailColumns = detailColumns;
    d->filter = filter;
    d->sqlCache.clear();
    buildSelectList(*d, selected);
    d->values = QVector<QVariant>(int(d->fields.size()));
    d->changed = QVector<bool>(int(d->fields.size()), false);
    d->hasRow = false;
    d->modified = false;
    d->orderValues.clear();
    d->masterSeen = false;
    db->attachTable(this);

    // Set directly rather than through setState(): first() needs an open table, but listeners
    // should hear of the opening only once a row position exists.
    m_state = State::Browse;
    try {
        first();
    } catch (...) {
        // Undoes the attachment and the state without running the close events.
        forceClose();
        throw;
    }
    emitStateChanged();
    // Outside the try block: a throw from this handler reaches the caller with the table still
    // open.
    fire(Event::AfterOpen);
}

void Table::close()
{
    if (!isOpen())
        return;
    // Ending the edit may post the record. If that or the BeforeClose handler throws, the table
    // stays open.
    endPendingEdit();
    fire(Event::BeforeClose);
    forceClose();
    fire(Event::AfterClose);
}

// Safe to repeat, as a closed table returns at once. Fields, names, handlers and the links to data
// sources survive, so the table can be opened again.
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
    // Emptied but not resized, so each field still has its slot and reads as null.
    std::fill(d->values.begin(), d->values.end(), QVariant());
    m_state = State::Inactive;
    // Both ends are reported, as for a table without rows, so a loop that runs until eof() stops.
    m_eof = m_bof = true;
    emitStateChanged();
    for (DataSource *source : m_dataSources)
        emit source->dataChanged(nullptr);
}

bool Table::isModified() const
{
    // The state is checked too, so the flag counts only while a record is being edited or added.
    return (m_state == State::Edit || m_state == State::Insert) && d->modified;
}


} // namespace odb
