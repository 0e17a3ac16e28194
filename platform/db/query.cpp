/*
 * Runs SQL text on the store of a connected database and hands the results back as plain values.
 * Each run looks the database up again by alias, prepares the joined lines as a local Statement,
 * binds its parameters and steps it, so no statement outlives the call that made it. A missing
 * connection or parameter value surfaces as an EDBEngineError before the first step.
 */
#include "platform/db/query.h"

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"

namespace odb {

Query::Query(QObject *parent) : QObject(parent) {}

Query::~Query() = default;

void Query::setSql(const QStringList &lines)
{
    close();
    m_sql = lines;
}

// The store of the query's database and its statement with every ":NAME"
// parameter bound to the same-named field of the data source's current row.
static Store &storeOf(const Query &query)
{
    Database *database = Session::instance().findDatabase(query.databaseName());
    if (!database || !database->isConnected())
        throw EDBEngineError(NotFound,
                             QStringLiteral("Database %1 is not connected").arg(query.databaseName()));
    return database->store();
}

static void bindParameters(const Query &query, Statement &st)
{
    // Parameters count from 1, and their names come with the prefix: ":ID" passes the length test
    // and leaves "ID", while a bare "?" has an empty name and is refused.
    for (int i = 1; i <= st.parameterCount(); ++i) {
        const QString name = st.parameterName(i);
        if (name.size() < 2)
            throw EDBEngineError(InvalidRequest, QStringLiteral("Statement parameters are named (:NAME)"));
        const QString fieldName = name.mid(1);
        if (query.hasParamValue(fieldName)) {
            st.bind(i, query.paramValue(fieldName));
            continue;
        }
        Table *table = query.dataSource() ? query.dataSource()->dataSet() : nullptr;
        if (!table)
            throw EDBEngineError(NotFound,
                                 QStringLiteral("No data source gives a value to parameter %1").arg(fieldName));
        Field *field = table->findField(fieldName);
        if (!field)
            throw EDBEngineError(NotFound, QStringLiteral("Parameter %1: %2 has no such field")
                                               .arg(fieldName, table->tableName()));
        st.bind(i, field->value());
    }
}

void Query::open()
{
    // Closing first means that a failure further down leaves no row of an earlier run behind.
    close();
    Store &store = storeOf(*this);
    Statement st(store, m_sql.join(QLatin1Char('\n')));
    bindParameters(*this, st);
    QVariantList row;
    // A select without rows still counts as open; its row is then an empty list.
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i)
            row.append(st.raw(i));
    }
    m_row = row;
    m_open = true;
}

void Query::setParamValue(const QString &name, const QVariant &value)
{
    m_params.insert(name.toUpper(), value);
}

bool Query::hasParamValue(const QString &name) const
{
    return m_params.contains(name.toUpper());
}

QVariant Query::paramValue(const QString &name) const
{
    return m_params.value(name.toUpper());
}

void Query::forEachRow(const std::function<void(const QVariantList &row)> &visit)
{
    Store &store = storeOf(*this);
    Statement st(store, m_sql.join(QLatin1Char('\n')));
    bindParameters(*this, st);
    QVariantList row;
    while (st.step()) {
        const int columns = st.columnCount();
        // One list serves the whole run and is overwritten for each row, so visit has to copy what
        // it wants to keep.
        if (row.size() != columns) {
            row.clear();
            for (int i = 0; i < columns; ++i)
                row.append(QVariant());
        }
        for (int i = 0; i < columns; ++i)
            row[i] = st.raw(i);
        visit(row);
    }
}

void Query::close()
{
    m_open = false;
    m_row.clear();
}

QVariant Query::value(int column) const
{
    // An index outside the list gives a null QVariant, which also covers a closed query.
    return m_row.value(column);
}

int Query::execSql()
{
    Store &store = storeOf(*this);
    Statement st(store, m_sql.join(QLatin1Char('\n')));
    bindParameters(*this, st);
    // Rows the statement may return are dropped; the count is read once it has run to its end.
    while (st.step()) {
    }
    return st.changes();
}

} // namespace odb
