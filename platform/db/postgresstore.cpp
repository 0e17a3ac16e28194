#include "platform/db/postgresstore.h"

#include "platform/db/errors.h"
#include "platform/db/writeerrors.h"
#include "platform/db/fieldconversion.h"
#include "platform/db/postgressql.h"
#include "platform/db/session.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>
#include <libpq-fe.h>
#include <vector>
#include <utility>

namespace odb {

namespace {

// Waits on another writer's lock, as the file store's busy timeout does.
constexpr int LockTimeoutMs = 5000;
// Keys of the writers' advisory lock: a constant and the schema's hash.
constexpr const char *LockCall = "pg_advisory_xact_lock(1869771122, hashtext(current_schema()))";
// Tells every reader that the data may have changed (see commitMark()).
constexpr const char *MoveMark = "SELECT nextval('ostrel_generation')";

// Type numbers of the server's built-in types the engine reads.
enum Oid : unsigned {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26,
    TextOid = 25, Float4Oid = 700, Float8Oid = 701, NumericOid = 1700,
};

struct ResultDeleter {
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString serverType(const FieldDescriptor &field)
{
    switch (field.type) {
    case FieldType::String:
        // Byte order, as the file store sorts text. The size is the
        // engine's to keep (see the column's comment): escaped values may
        // run longer on the server.
        return QStringLiteral("text COLLATE ucs_basic");
    case FieldType::SmallInt:
    case FieldType::Boolean: // 0 and 1, as the file store holds them
        return QStringLiteral("smallint");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::Date:
        return QStringLiteral("date");
    }
    return QStringLiteral("text");
}

PGconn *connectWith(const QString &uri, const QString &password)
{
    const QByteArray dbname = uri.toUtf8();
    const QByteArray secret = password.toUtf8();
    // The URI first: the values after it override what it says.
    const char *const keys[] = {"dbname", "password", "connect_timeout", "client_encoding",
                                "application_name", "keepalives", "keepalives_idle",
                                "keepalives_interval", "keepalives_count", nullptr};
    const char *const values[] = {dbname.constData(), secret.constData(), "10", "UTF8", "ostrel",
                                  "1", "10", "5", "3", nullptr};
    return PQconnectdbParams(keys, values, 1);
}

bool refusedPassword(PGconn *conn)
{
    return PQconnectionNeedsPassword(conn)
        || QString::fromUtf8(PQerrorMessage(conn)).contains(QLatin1String("password authentication failed"));
}

// The table password protects the store only when the server checks it. A
// server whose pg_hba.conf lets the role in by "trust" (anyone) or "peer"
// (the operating-system account) never asks for it, so any password would
// open the store; such a connection is refused, whatever the site wants.
bool askedForPassword(PGconn *conn)
{
    return PQconnectionUsedPassword(conn) == 1;
}

QString passwordNotAsked()
{
    return QStringLiteral("the server let the role in without asking for its password: its "
                          "authentication setting in pg_hba.conf for this connection is \"trust\" "
                          "or \"peer\", where the store needs a password method "
                          "(\"scram-sha-256\" or \"md5\")");
}

QString connectionMessage(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// A URI that carries its own password would keep a secret in the clear
// wherever the location is stored.
bool uriHoldsPassword(const QString &uri)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return false;
    bool holds = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            holds = true;
    }
    PQconninfoFree(options);
    return holds;
}

} // namespace

// ---------------------------------------------------------------- statements

// The rows of one result, read one at a time. A statement reads its run
// through one; a walk keeps the rest of a batch in one (see holdRest()).
class PostgresRows final : public HeldRows
{
public:
    void reset(PGresult *result = nullptr, int row = -1)
    {
        m_result.reset(result);
        m_row = row;
    }
    PGresult *result() const { return m_result.get(); }
    int row() const { return m_row; }
    int total() const { return m_result ? PQntuples(m_result.get()) : 0; }
    bool advance() { return ++m_row < total(); }

    int count() const override { return total() - m_first; }
    void seek(int row) override { m_row = m_first + row; }
    void setFirst(int row) { m_first = row; }

    bool isNull(int column) const override { return PQgetisnull(m_result.get(), m_row, column); }
    bool isText(int column) const override
    {
        return !isNull(column) && PQftype(m_result.get(), column) == TextOid;
    }
    QVariant value(int column, FieldType type) const override;
    QVariant raw(int column) const override;
    qint64 int64(int column) const override { return std::strtoll(text(column), nullptr, 10); }
    const char *text(int column) const { return PQgetvalue(m_result.get(), m_row, column); }

private:
    QString string(int column) const
    {
        return serverTextFromUtf8(text(column), PQgetlength(m_result.get(), m_row, column));
    }

    Result m_result;
    int m_row = -1;
    int m_first = 0;
};

QVariant PostgresRows::value(int column, FieldType type) const
{
    if (PQgetisnull(m_result.get(), m_row, column))
        return QVariant();
    switch (type) {
    case FieldType::String: {
        const QString s = string(column);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
        return QVariant(int(int64(column)));
    case FieldType::Boolean: {
        const char *t = text(column);
        return QVariant(t[0] == 't' || (t[0] != 'f' && std::strtoll(t, nullptr, 10) != 0));
    }
    case FieldType::Date: {
        QDate d = parseIsoDate(text(column), PQgetlength(m_result.get(), m_row, column));
        if (!d.isValid())
            d = parseDate(string(column));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return QVariant();
}

QVariant PostgresRows::raw(int column) const
{
    if (PQgetisnull(m_result.get(), m_row, column))
        return QVariant();
    switch (PQftype(m_result.get(), column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return QVariant(qlonglong(int64(column)));
    case BoolOid:
        return QVariant(qlonglong(text(column)[0] == 't' ? 1 : 0));
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QVariant(QByteArray(text(column)).toDouble());
    case ByteaOid: {
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text(column)), &length);
        const QByteArray out(reinterpret_cast<const char *>(bytes), int(length));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default:
        return QVariant(string(column));
    }
}

class PostgresStore::PostgresStatement final : public PreparedStatement
{
public:
    PostgresStatement(PostgresStore &store, const QString &sql)
        : m_store(store), m_sql(PostgresSql::translate(sql))
    {
        m_values.resize(m_sql.parameterNames.size());
        m_isNull.fill(true, m_sql.parameterNames.size());
    }

    void clearBindings() override
    {
        reset();
        m_isNull.fill(true);
    }
    void bind(int index, const QVariant &value) override;
    int parameterCount() const override { return m_sql.parameterNames.size(); }
    QString parameterName(int index) const override { return m_sql.parameterNames.value(index - 1); }
    bool step() override;
    void reset() override
    {
        m_rows.reset();
        m_ran = false;
    }
    bool sorted() const override { return false; } // every row arrives at once anyway
    int columnCount() const override { return m_rows.result() ? PQnfields(m_rows.result()) : 0; }
    bool isNull(int column) const override { return m_rows.isNull(column); }
    bool isText(int column) const override { return m_rows.isText(column); }
    QVariant value(int column, FieldType type) const override { return m_rows.value(column, type); }
    QVariant raw(int column) const override { return m_rows.raw(column); }
    qint64 int64(int column) const override { return m_rows.int64(column); }
    int changes() const override { return m_changes; }
    qint64 insertedRowid() const override { return m_rowid; }
    // The whole result is here already: the rows after the current one
    // move to the caller, and this run ends.
    std::unique_ptr<HeldRows> holdRest() override
    {
        auto held = std::make_unique<PostgresRows>(std::move(m_rows));
        held->setFirst(held->row() + 1);
        reset();
        return held;
    }

private:
    PGresult *execute();

    PostgresStore &m_store;
    const PostgresSql m_sql;
    QByteArray m_name;
    int m_preparedEpoch = -1;
    QVector<QByteArray> m_values;
    QVector<bool> m_isNull;
    PostgresRows m_rows;
    bool m_ran = false;
    int m_changes = 0;
    qint64 m_rowid = 0;
};

void PostgresStore::PostgresStatement::bind(int index, const QVariant &value)
{
    if (index < 1 || index > m_values.size())
        throw EDBEngineError(StoreFailure, QStringLiteral("Binding a parameter: column index out of range"));
    const int i = index - 1;
    m_isNull[i] = !value.isValid();
    if (m_isNull[i])
        return;
    switch (value.userType()) {
    case QMetaType::Bool:
        m_values[i] = value.toBool() ? "1" : "0";
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_values[i] = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_values[i] = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
        m_values[i] = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        break;
    default:
        m_values[i] = escapeServerText(value.toString()).toUtf8();
        break;
    }
}

PGresult *PostgresStore::PostgresStatement::execute()
{
    m_store.ensureConnected();
    PGconn *conn = m_store.m_conn;
    if (m_preparedEpoch != m_store.m_epoch) {
        m_name = "ost" + QByteArray::number(++m_store.m_nextName);
        Result prepared(PQprepare(conn, m_name.constData(), m_sql.text.constData(), 0, nullptr));
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            m_store.fail(prepared.get(), QString());
        m_preparedEpoch = m_store.m_epoch;
    }
    if (!m_sql.readOnly)
        Store::noteWrite();
    std::vector<const char *> values(size_t(m_values.size()));
    std::vector<int> lengths(size_t(m_values.size()));
    for (int i = 0; i < m_values.size(); ++i) {
        values[size_t(i)] = m_isNull[i] ? nullptr : m_values[i].constData();
        lengths[size_t(i)] = m_isNull[i] ? 0 : int(m_values[i].size());
    }
    if (m_store.m_beginPending)
        return m_store.execBegun(m_name, m_values.size(), values.data(), lengths.data());
    return PQexecPrepared(conn, m_name.constData(), m_values.size(), values.data(), lengths.data(), nullptr, 0);
}

bool PostgresStore::PostgresStatement::step()
{
    if (m_ran)
        return m_rows.advance();
    const bool idle = !m_store.transactionOpen();
    Result result(execute());
    // A connection the server dropped between two operations: a read
    // outside a transaction simply runs again on a new one.
    if (PQstatus(m_store.m_conn) == CONNECTION_BAD && idle && m_sql.readOnly)
        result.reset(execute());
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        m_store.fail(result.get(), QString());
    m_ran = true;
    m_changes = QByteArray(PQcmdTuples(result.get())).toInt();
    if (!m_sql.readOnly) {
        m_store.m_totalChanges += m_changes;
        // A write outside a transaction is committed now: other readers
        // learn of it as of a commit (a mark lost with the connection
        // only leaves their rows read ahead a while longer).
        if (idle)
            Result(PQexec(m_store.m_conn, MoveMark));
    }
    const int rows = PQntuples(result.get());
    if (m_sql.returnsRowid)
        m_rowid = rows > 0 ? QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong() : 0;
    // A statement that returns the new rowid has no rows of its own.
    const int first = m_sql.returnsRowid ? rows : 0;
    m_rows.reset(result.release(), first);
    return first < rows;
}

std::unique_ptr<PreparedStatement> PostgresStore::prepare(const QString &sql)
{
    // Prepared on the server at its first run (and again after a reconnection).
    return std::make_unique<PostgresStatement>(*this, sql);
}

// ---------------------------------------------------------------- store

PostgresStore::PostgresStore(PGconn *conn, const QString &uri) : Store(uri), m_conn(conn) {}

PostgresStore::~PostgresStore()
{
    dropStatements();
    PQfinish(m_conn); // the server rolls back what was left open
}

QString PostgresStore::displayName(const QString &uri)
{
    static const QRegularExpression secret(QStringLiteral("^([a-zA-Z]+://[^:@/]*):[^@/]*@"));
    QString shown = uri;
    shown.replace(secret, QStringLiteral("\\1@"));
    // A password may also come as a parameter ("?password=..."), its name
    // percent-encoded or not, as the client library reads it.
    const int query = shown.indexOf(QLatin1Char('?'));
    if (query < 0)
        return shown;
    QStringList kept;
    const QStringList parameters = shown.mid(query + 1).split(QLatin1Char('&'));
    for (const QString &parameter : parameters) {
        const QByteArray name = parameter.section(QLatin1Char('='), 0, 0).toUtf8();
        if (QUrl::fromPercentEncoding(name) != QLatin1String("password"))
            kept.append(parameter);
    }
    shown.truncate(query);
    return kept.isEmpty() ? shown : shown + QLatin1Char('?') + kept.join(QLatin1Char('&'));
}

// Connects with the first password the server takes. Stops at the first
// failure that is not a refused password: another one would fail alike.
static PGconn *connectAny(const QString &location, const QStringList &passwords, QString *why)
{
    // Schemes are case-blind (isServerLocation() takes "PostgreSQL://");
    // the client library reads only a lower-case one as a URI, and anything
    // else as a database name on its default server.
    const int schemeEnd = qMax(0, int(location.indexOf(QLatin1String("://"))));
    const QString uri = location.left(schemeEnd).toLower() + location.mid(schemeEnd);
    if (uriHoldsPassword(uri)) {
        *why = QStringLiteral("the URI holds a password; give it as the table password instead");
        return nullptr;
    }
    *why = passwords.isEmpty() ? QStringLiteral("no table password is set")
                               : QStringLiteral("the server refused the table password");
    for (const QString &password : passwords) {
        if (password.isEmpty())
            continue;
        PGconn *conn = connectWith(uri, Session::instance().serverPassword(password));
        if (PQstatus(conn) == CONNECTION_OK) {
            if (askedForPassword(conn))
                return conn;
            *why = passwordNotAsked();
            PQfinish(conn);
            return nullptr;
        }
        const bool refused = refusedPassword(conn);
        if (!refused)
            *why = connectionMessage(conn);
        PQfinish(conn);
        if (!refused)
            return nullptr;
    }
    return nullptr;
}

static bool hasGenerationSequence(PGconn *conn)
{
    Result result(PQexec(conn, "SELECT to_regclass('ostrel_generation') IS NOT NULL"));
    return result && PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1
        && PQgetvalue(result.get(), 0, 0)[0] == 't';
}

bool PostgresStore::holdsStore(const QString &uri, const QStringList &passwords)
{
    QString why;
    PGconn *conn = connectAny(uri, passwords, &why);
    if (!conn)
        return true; // open() says why
    const bool holds = hasGenerationSequence(conn);
    PQfinish(conn);
    return holds;
}

std::unique_ptr<Store> PostgresStore::open(const QString &uri, const QStringList &passwords)
{
    QString why;
    PGconn *conn = connectAny(uri, passwords, &why);
    if (!conn)
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(uri, why));
    std::unique_ptr<PostgresStore> store(new PostgresStore(conn, uri));
    if (!hasGenerationSequence(conn))
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(uri, QStringLiteral("the database holds no store")));
    store->configure();
    return store;
}

std::unique_ptr<Store> PostgresStore::create(const QString &uri, const QString &password)
{
    QString why;
    PGconn *conn = connectAny(uri, {password}, &why);
    if (!conn)
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(uri, why));
    std::unique_ptr<PostgresStore> store(new PostgresStore(conn, uri));
    if (hasGenerationSequence(conn))
        throw EDBEngineError(TableExists, cannotOpenStore(uri, QStringLiteral("a store is already there")));
    store->configure();
    // fit_text(value, size) as the file store has it: a value that fits is
    // kept as it is, a longer one is cut to size.
    store->run(QByteArray("BEGIN;"
                          "CREATE SEQUENCE ostrel_generation;"
                          "CREATE FUNCTION fit_text(v text, n integer) RETURNS text"
                          " LANGUAGE sql IMMUTABLE AS $$"
                          " SELECT CASE WHEN v IS NULL OR n <= 0 OR char_length(v) <= n THEN v"
                          " ELSE left(v, n) END $$;"
                          "COMMIT"));
    return store;
}

void PostgresStore::configure()
{
    run(QByteArray("SET lock_timeout = ") + QByteArray::number(LockTimeoutMs)
        + "; SET DateStyle = ISO; SET client_min_messages = warning");
    // Locate folds case as QString does: ICU's root collation when the
    // server has it, else the database's own.
    Result result(PQexec(m_conn, "SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu'"));
    m_foldCollation = result && PQntuples(result.get()) > 0 ? QStringLiteral("\"und-x-icu\"")
                                                            : QStringLiteral("\"default\"");
    // One channel per store: stores of one database live in their own
    // schemas, and a commit in one says nothing about another.
    Result schema(PQexec(m_conn, "SELECT current_schema()"));
    const QByteArray name = QByteArray("ostrel_")
        + (schema && PQntuples(schema.get()) > 0 ? QByteArray(PQgetvalue(schema.get(), 0, 0)) : QByteArray());
    char *quoted = PQescapeIdentifier(m_conn, name.constData(), size_t(name.size()));
    m_channel = quoted ? QByteArray(quoted) : QByteArray("ostrel_");
    PQfreemem(quoted);
}

void PostgresStore::ensureConnected()
{
    if (PQstatus(m_conn) == CONNECTION_OK && !m_needsReset)
        return;
    // What a transaction had done is gone with its connection; the caller
    // rolls back and the next operation connects again.
    if (depth() > 0 && levelsIssued())
        fail(nullptr, QString());
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        fail(nullptr, QString());
    // The server's setting may have changed since the first connection.
    if (!askedForPassword(m_conn)) {
        m_needsReset = true;
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory(), passwordNotAsked()));
    }
    m_needsReset = false;
    ++m_epoch;
    configure();
}

void PostgresStore::run(const QByteArray &sql)
{
    sendBegin();
    Result result(PQexec(m_conn, sql.constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get(), QString());
}

void PostgresStore::fail(const PGresult *result, const QString &what) const
{
    const QString detail = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed()
                                  : connectionMessage(m_conn);
    const QString state = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    if (PQstatus(m_conn) == CONNECTION_BAD || m_needsReset || state.startsWith(QLatin1String("08"))
        || state.startsWith(QLatin1String("57P"))) {
        EDBEngineError error(ConnectionLost,
                             QStringLiteral("The connection to the security store at \"%1\" was lost; try again")
                                 .arg(displayName(directory())));
        error.append(StoreFailure, detail);
        throw error;
    }
    if (state.startsWith(QLatin1String("23"))) {
        EDBEngineError error(KeyViolation, QStringLiteral("Key violation"));
        error.append(StoreFailure, detail);
        throw error;
    }
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001")) {
        EDBEngineError error(StoreBusy,
                             QStringLiteral("The store in \"%1\" is in use by another user; try again")
                                 .arg(displayName(directory())));
        error.append(StoreFailure, detail);
        throw error;
    }
    // A role that may only read (no privilege, or a read-only transaction)
    // and a server out of room are told apart for the caller's message.
    const int code = state == QLatin1String("42501") || state == QLatin1String("25006") ? StoreReadOnly
        : state == QLatin1String("53100")                                               ? int(StoreFull)
                                                                                        : int(StoreFailure);
    throw EDBEngineError(code, what.isEmpty() ? detail : what + QStringLiteral(": ") + detail);
}

QByteArray PostgresStore::commitMark() const
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return QByteArray();
    Result result(PQexec(m_conn, "SELECT last_value FROM ostrel_generation"));
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
        return QByteArray();
    return QByteArray(PQgetvalue(result.get(), 0, 0));
}

void PostgresStore::exec(const QString &sql)
{
    forgetSchemas(); // the statement may change what tables there are
    enterPendingTransaction();
    ensureConnected();
    sendBegin();
    noteWrite();
    const PostgresSql translated = PostgresSql::translate(sql);
    Result result(PQexec(m_conn, translated.text.constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get(), sql.section(QLatin1Char(' '), 0, 1));
    ++m_totalChanges;
}

void PostgresStore::control(const QByteArray &sql)
{
    if (m_beginPending && sql == "ROLLBACK") {
        m_beginPending = false; // nothing was sent
        return;
    }
    ensureConnected();
    // A pending BEGIN and lock travel with the command (an inner level
    // opened before the transaction's first statement).
    const bool begins = std::exchange(m_beginPending, false);
    const QByteArray text = begins ? QByteArray("BEGIN; SELECT ") + LockCall + "; " + sql : sql;
    Result result(PQexec(m_conn, text.constData()));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        if (begins) {
            Result rollback(PQexec(m_conn, "ROLLBACK"));
        }
        fail(result.get(), sql == "COMMIT" ? QStringLiteral("Commit") : QString());
    }
}

// The BEGIN and the writers' lock wait for the transaction's first
// statement and travel with it (execBegun()): one round trip less for
// every write.
void PostgresStore::beginWrite()
{
    ensureConnected();
    m_beginPending = true;
    m_quietCommit = false;
    m_changesAtWriteBegin = m_totalChanges;
}

void PostgresStore::takeWriteLock()
{
    ensureConnected();
    sendBegin();
}

void PostgresStore::sendBegin()
{
    if (!m_beginPending)
        return;
    m_beginPending = false;
    Result result(PQexec(m_conn, (QByteArray("BEGIN; SELECT ") + LockCall).constData()));
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        Result rollback(PQexec(m_conn, "ROLLBACK"));
        fail(result.get(), QString());
    }
}

PGresult *PostgresStore::execBegun(const QByteArray &name, int count, const char *const *values, const int *lengths)
{
    m_beginPending = false;
    const QByteArray lock = QByteArray("SELECT ") + LockCall;
    const bool sent = PQenterPipelineMode(m_conn) == 1
                   && PQsendQueryParams(m_conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1
                   && PQsendQueryParams(m_conn, lock.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1
                   && PQsendQueryPrepared(m_conn, name.constData(), count, values, lengths, nullptr, 0) == 1
                   && PQpipelineSync(m_conn) == 1;
    if (!sent && PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF)
        PQpipelineSync(m_conn);
    // Each query's result is followed by a null; the sync ends the lot.
    Result results[3];
    for (int i = 0; i < 4; ++i) {
        Result result(PQgetResult(m_conn));
        if (!result || PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC)
            break;
        Result end(PQgetResult(m_conn));
        if (i < 3)
            results[i] = std::move(result);
    }
    if (PQexitPipelineMode(m_conn) != 1 || !sent || PQstatus(m_conn) != CONNECTION_OK) {
        m_needsReset = true; // what the pipeline left unread goes with the connection
        fail(nullptr, QString());
    }
    for (int i = 0; i < 2; ++i) {
        if (!results[i] || PQresultStatus(results[i].get()) != (i == 0 ? PGRES_COMMAND_OK : PGRES_TUPLES_OK)) {
            Result rollback(PQexec(m_conn, "ROLLBACK"));
            fail(results[i].get(), QString());
        }
    }
    return results[2].release();
}

// The mark moves once the commit is visible, in the same round trip: a
// reader that sees the new mark sees the new rows too. Moved any earlier, a
// reader could tag the rows it read before the commit with the new mark
// and keep them.
void PostgresStore::commitWrite()
{
    if (m_beginPending) {
        m_beginPending = false; // nothing was sent: nothing to commit
        return;
    }
    ensureConnected();
    // The announcement is part of the transaction: listeners hear of it
    // once the commit is visible, and never of a rollback. A transaction
    // that changed no row (a read under the write lock) announces nothing
    // and leaves the mark: what others hold is still good, and they need
    // not read it again. A quiet one moves the mark but is not announced:
    // a NOTIFY on any channel wakes every listening connection of the
    // database, and its client too.
    const bool changed = m_totalChanges != m_changesAtWriteBegin;
    const bool announce = changed && !std::exchange(m_quietCommit, false);
    const QByteArray commands = announce  ? QByteArray("NOTIFY ") + m_channel + "; COMMIT; " + MoveMark
                              : changed   ? QByteArray("COMMIT; ") + MoveMark
                                          : QByteArray("COMMIT");
    if (!PQsendQuery(m_conn, commands.constData()))
        fail(nullptr, QStringLiteral("Commit"));
    Result notify(announce ? PQgetResult(m_conn) : nullptr);
    const bool notified = !announce || (notify && PQresultStatus(notify.get()) == PGRES_COMMAND_OK);
    Result commit(notified ? PQgetResult(m_conn) : nullptr);
    while (Result rest{PQgetResult(m_conn)}) {
    }
    if (!notified)
        fail(notify.get(), QStringLiteral("Commit"));
    if (!commit || PQresultStatus(commit.get()) != PGRES_COMMAND_OK)
        fail(commit.get(), QStringLiteral("Commit"));
    // A transaction a failed statement had spoiled ends in a rollback,
    // which the server reports as a successful command.
    if (qstrcmp(PQcmdStatus(commit.get()), "COMMIT") != 0)
        throw EDBEngineError(StoreFailure, QStringLiteral("Commit: the transaction was rolled back after an error"));
}

bool PostgresStore::transactionOpen() const
{
    if (m_beginPending)
        return true;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// A run of reads holds no transaction on the server: two more round trips
// per run would buy a shared snapshot, and the runs that use one (the
// registry, then the rights, at a login) come out safe without it: an item
// whose rights row is not there yet is refused, a row of an item gone is
// never looked at.
bool PostgresStore::beginRead()
{
    return false;
}

void PostgresStore::endRead() noexcept {}

void PostgresStore::checkIntegrity()
{
    // The server guards its own pages (checksums, its log); what is left
    // to check is that the store answers and holds its mark.
    ensureConnected();
    if (!hasGenerationSequence(m_conn))
        throw EDBEngineError(CannotOpenStore,
                             cannotOpenStore(directory(), QStringLiteral("the database holds no store")));
}

// The table password is the connection's: changing it changes the role's
// password. Only the server's hash of it travels in the statement.
void PostgresStore::rekey(const QString &password)
{
    checkPasswordLength(password);
    if (password.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A store needs a table password"));
    ensureConnected();
    const QByteArray plain = Session::instance().serverPassword(password).toUtf8();
    char *hashed = PQencryptPasswordConn(m_conn, plain.constData(), PQuser(m_conn), nullptr);
    if (!hashed)
        fail(nullptr, QStringLiteral("Changing the table password"));
    char *literal = PQescapeLiteral(m_conn, hashed, strlen(hashed));
    const QByteArray user = PQuser(m_conn);
    char *role = PQescapeIdentifier(m_conn, user.constData(), size_t(user.size()));
    const QByteArray sql = QByteArray("ALTER ROLE ") + QByteArray(role) + " PASSWORD " + QByteArray(literal);
    PQfreemem(hashed);
    PQfreemem(literal);
    PQfreemem(role);
    noteWrite();
    run(sql);
}

void PostgresStore::compact()
{
    // The server's autovacuum gives back the room of deleted rows.
}

QString PostgresStore::noCaseEquals(const QString &quotedColumn) const
{
    return QStringLiteral("lower(%1 COLLATE %2) = lower(CAST(? AS text) COLLATE %2)")
        .arg(quotedColumn, m_foldCollation);
}

// ---------------------------------------------------------------- schema

bool PostgresStore::findTable(const QString &name)
{
    Statement st(*this, QStringLiteral("SELECT 1 FROM pg_tables WHERE schemaname = current_schema()"
                                       " AND tablename = lower(?1)"));
    st.bind(1, name);
    return st.step();
}

bool PostgresStore::hasIndex(const QString &name)
{
    Statement st(*this, QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema()"
                                       " AND indexname = lower(?1)"));
    st.bind(1, name);
    return st.step();
}

void PostgresStore::loadSchema(const QString &name, TableSchema *schema)
{
    schema->sqlName = name.toLower();
    QHash<QString, QString> byServerName;
    {
        // Each column's comment holds its name and type as declared.
        Statement st(*this, QStringLiteral(
            "SELECT a.attname, col_description(a.attrelid, a.attnum), format_type(a.atttypid, a.atttypmod)"
            " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
            " WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = lower(?1)"
            " AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
        st.bind(1, name);
        bool found = false;
        while (st.step()) {
            found = true;
            const QString serverName = st.raw(0).toString();
            if (serverName == QLatin1String("rowid"))
                continue;
            const QString comment = st.raw(1).toString();
            ColumnInfo column;
            const int space = comment.indexOf(QLatin1Char(' '));
            if (space > 0) {
                column.name = comment.left(space);
                column.type = typeFromDeclaration(comment.mid(space + 1), &column.size);
            } else {
                column.name = serverName;
                column.type = typeFromDeclaration(st.raw(2).toString(), &column.size);
            }
            byServerName.insert(serverName, column.name);
            schema->columns.append(column);
        }
        if (!found)
            throw EDBEngineError(NotFound, QStringLiteral("Table %1 does not exist in \"%2\"")
                                               .arg(name, displayName(directory())));
    }
    {
        Statement st(*this, QStringLiteral(
            "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
            " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)"
            " WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = lower(?1)"
            " ORDER BY array_position(i.indkey::int2[], a.attnum)"));
        st.bind(1, QStringLiteral("pk_") + name);
        while (st.step())
            schema->primaryKey.append(byServerName.value(st.raw(0).toString()));
    }
}

// ---------------------------------------------------------------- layout

static QString literalOf(PGconn *conn, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char *escaped = PQescapeLiteral(conn, utf8.constData(), size_t(utf8.size()));
    const QString out = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return out;
}

void PostgresStore::createLayout(const QString &name, const TableDescriptor &descriptor)
{
    const QString table = quoteIdentifier(name);
    QStringList columns{QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY")};
    for (const FieldDescriptor &field : descriptor.fields)
        columns.append(quoteIdentifier(field.name) + QLatin1Char(' ') + serverType(field));
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QLatin1Char(','))));
    exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (rowid)")
             .arg(quoteIdentifier(QStringLiteral("rk_") + name), table));
    for (const FieldDescriptor &field : descriptor.fields) {
        exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                 .arg(table, quoteIdentifier(field.name),
                      literalOf(m_conn, field.name + QLatin1Char(' ') + declaredType(field))));
    }
    createIndexes(name, descriptor);
}

QStringList PostgresStore::indexNames(const QString &table)
{
    QStringList names;
    Statement st(*this, QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"
                                       " AND tablename = lower(?1)"));
    st.bind(1, table);
    while (st.step())
        names.append(st.raw(0).toString());
    return names;
}

// Cursors order by each field with empty values first and then by rowid,
// as the file store's indexes do (they hold the rowid implicitly); an index
// in that same order serves a walk without sorting. A unique index cannot
// take the rowid: the key alone must be unique.
QString PostgresStore::indexColumns(const QStringList &fields, bool unique) const
{
    QStringList terms;
    for (const QString &name : fields)
        terms.append(quoteIdentifier(name) + nullsFirst(false));
    if (!unique)
        terms.append(QStringLiteral("rowid"));
    return terms.join(QLatin1Char(','));
}

// As the file store does: the table moves aside, the new layout is made and
// the rows come back with their rowids; the identity then continues after
// the highest one.
void PostgresStore::restructureLayout(const QString &name, const TableDescriptor &descriptor)
{
    const TableSchema old = schema(name); // NotFound when missing
    // A schema may hold tables the store did not make (a site's own data
    // beside it); one that bears a store table's name but not its hidden
    // row identity is refused, never rebuilt into the store's layout.
    bool ours = false;
    {
        Statement identity(*this, QStringLiteral(
            "SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
            " WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = lower(?1)"
            " AND c.relkind = 'r' AND a.attname = 'rowid' AND NOT a.attisdropped"));
        identity.bind(1, old.sqlName);
        ours = identity.step();
    }
    if (!ours)
        throw EDBEngineError(CannotOpenStore,
                             cannotOpenStore(directory(), QStringLiteral("table %1 is not one of the store's").arg(old.sqlName)));
    const QString temp = QStringLiteral("_old_") + old.sqlName;
    dropIndexes(old.sqlName);
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(old.sqlName), quoteIdentifier(temp)));
    createLayout(name, descriptor);
    QStringList targets{QStringLiteral("rowid")};
    QStringList sources{QStringLiteral("rowid")};
    for (const FieldDescriptor &field : descriptor.fields) {
        const int index = old.columnIndex(field.name);
        if (index < 0)
            continue;
        targets.append(quoteIdentifier(field.name));
        const QString source = quoteIdentifier(old.columns[index].name);
        sources.append(field.type == FieldType::String
                           ? QStringLiteral("fit_text(CAST(%1 AS text),%2)").arg(source).arg(field.size)
                           : QStringLiteral("CAST(%1 AS %2)").arg(source, serverType(field)));
    }
    exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
             .arg(quoteIdentifier(name), targets.join(QLatin1Char(',')), sources.join(QLatin1Char(',')),
                  quoteIdentifier(temp)));
    exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, 'rowid'), coalesce(max(rowid), 0) + 1, false)"
                        " FROM %2")
             .arg(literalOf(m_conn, quoteIdentifier(name.toLower())), quoteIdentifier(name)));
    exec(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(temp)));
}

namespace {

    class PostgresChangeListener final : public ChangeListener
    {
    public:
        explicit PostgresChangeListener(PGconn *conn) : m_conn(conn) {}
        ~PostgresChangeListener() override { PQfinish(m_conn); }

        int socket() const override { return PQsocket(m_conn); }
        bool drain() override
        {
            if (!PQconsumeInput(m_conn))
                return true;
            bool announced = false;
            while (PGnotify *n = PQnotifies(m_conn)) {
                announced = true;
                PQfreemem(n);
            }
            return announced || lost();
        }
        bool lost() const override { return PQstatus(m_conn) != CONNECTION_OK; }

    private:
        PGconn *m_conn;
    };

} // namespace

// The listener connects as this connection did (PQconninfo gives the
// parameters in effect, the password included), so it needs nothing kept
// aside, and is refused as this one would be.
std::unique_ptr<ChangeListener> PostgresStore::listenForChanges()
{
    ensureConnected();
    PQconninfoOption *options = PQconninfo(m_conn);
    if (!options)
        return nullptr;
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (o->val && *o->val) {
            keys.push_back(o->keyword);
            values.push_back(o->val);
        }
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    PQconninfoFree(options);
    if (PQstatus(conn) != CONNECTION_OK || !askedForPassword(conn)) {
        PQfinish(conn);
        return nullptr;
    }
    Result listen(PQexec(conn, (QByteArray("LISTEN ") + m_channel).constData()));
    if (!listen || PQresultStatus(listen.get()) != PGRES_COMMAND_OK) {
        PQfinish(conn);
        return nullptr;
    }
    return std::make_unique<PostgresChangeListener>(conn);
}

void announceQuietly(Store &store)
{
    if (auto *server = dynamic_cast<PostgresStore *>(&store))
        server->announceQuietly();
}

std::unique_ptr<ChangeListener> listenForChanges(Store &store)
{
    auto *server = dynamic_cast<PostgresStore *>(&store);
    return server ? server->listenForChanges() : nullptr;
}

} // namespace odb
