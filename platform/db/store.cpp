#include "platform/db/store.h"

#include "platform/db/errors.h"
#include "platform/db/fieldconversion.h"
#include "platform/db/textfit.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace odb {

namespace {

constexpr int BusyTimeoutMs = 5000;

QString cannotOpen(const QString &directory, const QString &why)
{
    return QStringLiteral("Cannot open the security store in \"%1\": %2")
        .arg(QDir::toNativeSeparators(directory), why);
}

// Case-insensitive comparison for Locate: SQLite's NOCASE folds ASCII only,
// this one folds every letter the way QString does.
int compareNoCase(void *, int n1, const void *s1, int n2, const void *s2)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char *>(s2), n2);
    return a.compare(b, Qt::CaseInsensitive);
}

// fit_text(value, size): a value as a String field of that size keeps it.
// A value that fits is returned as it is, byte for byte (SQLite's substr
// and length stop at a 0 byte, which scrambled passwords often hold); a
// longer text is cut on a character boundary.
void fitTextFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int size = sqlite3_value_int(argv[1]);
    if (sqlite3_value_type(value) != SQLITE_TEXT || size <= 0
        || sqlite3_value_bytes(value) <= size) { // never fewer bytes than characters
        sqlite3_result_value(context, value);
        return;
    }
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const QString whole = QString::fromUtf8(text, sqlite3_value_bytes(value));
    if (whole.size() <= size) {
        sqlite3_result_value(context, value);
        return;
    }
    const QByteArray cut = fitText(whole, size).toUtf8();
    sqlite3_result_text(context, cut.constData(), cut.size(), SQLITE_TRANSIENT);
}

FieldType typeFromDeclaration(const QString &declared, int *size)
{
    const QString t = declared.trimmed().toUpper();
    *size = 0;
    if (t.startsWith(QLatin1String("SMALLINT")))
        return FieldType::SmallInt;
    if (t.startsWith(QLatin1String("INT")))
        return FieldType::Integer;
    if (t.startsWith(QLatin1String("BOOL")))
        return FieldType::Boolean;
    if (t.startsWith(QLatin1String("DATE")))
        return FieldType::Date;
    const int open = t.indexOf(QLatin1Char('('));
    const int close = t.indexOf(QLatin1Char(')'));
    if (open > 0 && close > open)
        *size = t.mid(open + 1, close - open - 1).trimmed().toInt();
    return FieldType::String;
}

} // namespace

int TableSchema::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString declaredType(const FieldDescriptor &field)
{
    switch (field.type) {
    case FieldType::String:
        return QStringLiteral("TEXT(%1)").arg(field.size);
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("DATE");
    }
    return QStringLiteral("TEXT");
}

// ---------------------------------------------------------------- Store

static quint64 s_writes = 0; // writes through any store of this process (GUI thread only)

void Store::noteWrite()
{
    ++s_writes;
}

Store::Generation Store::generationWithin(const Generation &known, int maxAgeMs) const
{
    if (known.writes != s_writes || known != m_lastChecked || !m_clock.isValid())
        return generation();
    // The clock itself is looked at every few calls only.
    if (++m_callsSinceClock < 8)
        return known;
    m_callsSinceClock = 0;
    if (m_clock.elapsed() - m_checkedAt < maxAgeMs)
        return known;
    return generation();
}

Store::Generation Store::generation() const
{
    if (!m_clock.isValid())
        m_clock.start();
    m_checkedAt = m_clock.elapsed();
    m_callsSinceClock = 0;
    Generation g;
    g.writes = s_writes;
    // Read through SQLite's own file handle: opening and closing a second
    // descriptor on the file would drop SQLite's POSIX locks.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file
        && file->pMethods) {
        char bytes[16];
        if (file->pMethods->xRead(file, bytes, sizeof bytes, 24) == SQLITE_OK)
            g.header = QByteArray(bytes, sizeof bytes);
        else
            g.header = QByteArray::number(++s_writes); // unreadable: never equal
    }
    m_lastChecked = g;
    return g;
}

Store::Store(sqlite3 *db, const QString &directory) : m_db(db), m_directory(directory) {}

Store::~Store()
{
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        sqlite3_finalize(it->stmt);
    if (!m_levels.empty() && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

QString Store::filePath(const QString &directory)
{
    return QDir(directory).filePath(QLatin1String(FileName));
}

QByteArray Store::keyBytes(const QString &password)
{
    QByteArray bytes;
    bytes.reserve(password.size());
    for (QChar c : password)
        bytes.append(char(c.unicode() & 0xFF));
    return bytes;
}

void Store::checkPasswordLength(const QString &password)
{
    if (password.size() > MaxPasswordLength)
        throw EDBEngineError(PasswordTooLong,
                             QStringLiteral("A table password holds at most %1 characters")
                                 .arg(MaxPasswordLength));
    // The key is one byte per character; a wider character would have to
    // be replaced, and two passwords could then give the same key.
    for (QChar c : password) {
        if (c.unicode() > 0xFF)
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("A table password holds only characters of one byte"));
    }
}

// Opens the file with one key and proves the key right by reading the
// schema; SQLCipher reports a wrong key only on the first read.
static sqlite3 *tryOpen(const QString &path, const QByteArray &key, int flags, int *rc)
{
    sqlite3 *db = nullptr;
    *rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_key(db, key.constData(), key.size());
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    *rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

std::unique_ptr<Store> Store::open(const QString &directory, const QStringList &passwords)
{
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        throw EDBEngineError(CannotOpenStore, cannotOpen(directory, QStringLiteral("the directory does not exist")));
    const QString path = filePath(directory);
    const QFileInfo file(path);
    if (!file.exists())
        throw EDBEngineError(CannotOpenStore, cannotOpen(directory, QStringLiteral("the directory holds no store")));
    // SQLite takes an empty file for an empty database; a store is never empty.
    if (file.size() == 0)
        throw EDBEngineError(CannotOpenStore, cannotOpen(directory, QStringLiteral("the store file is empty")));

    int lastRc = SQLITE_NOTADB;
    for (const QString &password : passwords) {
        // An empty key would open the file as a plain SQLite database.
        if (password.isEmpty() || password.size() > MaxPasswordLength)
            continue;
        int rc = SQLITE_OK;
        sqlite3 *db = tryOpen(path, keyBytes(password), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &rc);
        if (!db) {
            lastRc = rc;
            if (rc == SQLITE_BUSY)
                break;
            continue;
        }
        std::unique_ptr<Store> store(new Store(db, directory));
        store->configure();
        return store;
    }
    QString why;
    if (passwords.isEmpty())
        why = QStringLiteral("no table password is set");
    else if (lastRc == SQLITE_BUSY)
        why = QStringLiteral("the store is locked");
    else if (lastRc == SQLITE_NOTADB || lastRc == SQLITE_CORRUPT)
        why = QStringLiteral("the table password is wrong or the file is not a valid store");
    else
        why = QString::fromUtf8(sqlite3_errstr(lastRc));
    throw EDBEngineError(CannotOpenStore, cannotOpen(directory, why));
}

std::unique_ptr<Store> Store::create(const QString &directory, const QString &password)
{
    checkPasswordLength(password);
    if (password.isEmpty())
        throw EDBEngineError(InvalidRequest,
                             QStringLiteral("A store needs a table password"));
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        throw EDBEngineError(CannotOpenStore, cannotOpen(directory, QStringLiteral("the directory does not exist")));
    const QString path = filePath(directory);
    const QFileInfo file(path);
    if (file.exists() && file.size() > 0)
        throw EDBEngineError(TableExists, cannotOpen(directory, QStringLiteral("a store is already there")));
    int rc = SQLITE_OK;
    sqlite3 *db = tryOpen(path, keyBytes(password),
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &rc);
    if (!db)
        throw EDBEngineError(CannotOpenStore, cannotOpen(directory, QString::fromUtf8(sqlite3_errstr(rc))));
    std::unique_ptr<Store> store(new Store(db, directory));
    store->configure();
    return store;
}

void Store::configure()
{
    // A security directory may sit on a shared folder: no WAL.
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    sqlite3_create_collation_v2(m_db, "QNOCASE", SQLITE_UTF8, nullptr, compareNoCase, nullptr);
    sqlite3_create_function_v2(m_db, "fit_text", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               fitTextFunction, nullptr, nullptr, nullptr);

    // A truncated file may still decrypt its first pages; its header then
    // claims more pages than the file holds.
    Statement pages(*this, QStringLiteral("PRAGMA page_count"));
    pages.step();
    const qint64 pageCount = pages.int64(0);
    pages.reset();
    Statement size(*this, QStringLiteral("PRAGMA page_size"));
    size.step();
    const qint64 pageSize = size.int64(0);
    size.reset();
    const qint64 fileSize = QFileInfo(filePath(m_directory)).size();
    if (pageCount * pageSize > fileSize) {
        throw EDBEngineError(CannotOpenStore,
                             cannotOpen(m_directory, QStringLiteral("the store file is damaged (truncated)")));
    }
}

void Store::exec(const QString &sql)
{
    enterPendingTransaction();
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
    noteWrite();
    if (rc != SQLITE_OK)
        fail(rc, sql.section(QLatin1Char(' '), 0, 1));
}

void Store::fail(int rc, const QString &what) const
{
    const int primary = rc & 0xFF;
    const QString detail = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (primary == SQLITE_CONSTRAINT) {
        EDBEngineError error(KeyViolation, QStringLiteral("Key violation"));
        error.append(StoreFailure, detail);
        throw error;
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        EDBEngineError error(StoreFailure,
                             QStringLiteral("The store in \"%1\" is in use by another user; try again")
                                 .arg(QDir::toNativeSeparators(m_directory)));
        error.append(StoreFailure, detail);
        throw error;
    }
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        EDBEngineError error(CannotOpenStore,
                             cannotOpen(m_directory, QStringLiteral("the store file is damaged")));
        error.append(StoreFailure, detail);
        throw error;
    }
    EDBEngineError error(StoreFailure, what.isEmpty() ? detail : what + QStringLiteral(": ") + detail);
    throw error;
}

void Store::checkIntegrity()
{
    QStringList problems;
    try {
        Statement st(*this, QStringLiteral("PRAGMA integrity_check(20)"));
        while (st.step()) {
            const QString row = st.value(0, FieldType::String).toString();
            if (row != QLatin1String("ok"))
                problems.append(row);
        }
    } catch (const EDBEngineError &error) {
        // A page that fails its checksum stops the check with an error.
        for (const EDBEngineError::Entry &entry : error.errors())
            problems.append(entry.message);
    }
    if (problems.isEmpty())
        return;
    EDBEngineError error(CannotOpenStore,
                         cannotOpen(m_directory, QStringLiteral("the store file is damaged")));
    error.append(StoreFailure, problems.join(QLatin1Char('\n')));
    throw error;
}

// ---------------------------------------------------------------- schema

bool Store::hasTable(const QString &name)
{
    Statement st(*this, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
    st.bind(1, name);
    return st.step();
}

const TableSchema &Store::schema(const QString &name)
{
    const QString key = name.toLower();
    auto it = m_schemas.constFind(key);
    if (it != m_schemas.constEnd())
        return *it;
    loadSchema(name);
    return m_schemas[key];
}

void Store::loadSchema(const QString &name)
{
    TableSchema schema;
    {
        Statement st(*this, QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
        st.bind(1, name);
        if (!st.step()) {
            throw EDBEngineError(NotFound, QStringLiteral("Table %1 does not exist in \"%2\"")
                                               .arg(name, QDir::toNativeSeparators(m_directory)));
        }
        schema.sqlName = st.value(0, FieldType::String).toString();
    }
    {
        Statement st(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(schema.sqlName)));
        while (st.step()) {
            ColumnInfo column;
            column.name = st.value(1, FieldType::String).toString();
            column.type = typeFromDeclaration(st.value(2, FieldType::String).toString(), &column.size);
            schema.columns.append(column);
        }
    }
    {
        Statement st(*this, QStringLiteral("PRAGMA index_info(%1)")
                                .arg(quoteIdentifier(QStringLiteral("pk_") + schema.sqlName)));
        QVector<QPair<int, QString>> key;
        while (st.step())
            key.append({int(st.int64(0)), st.value(2, FieldType::String).toString()});
        std::sort(key.begin(), key.end());
        for (const auto &k : key)
            schema.primaryKey.append(k.second);
    }
    m_schemas.insert(name.toLower(), schema);
}

// ---------------------------------------------------------------- transactions

void Store::begin(bool immediate)
{
    m_levels.push_back({false, immediate});
    if (immediate)
        enterPendingTransaction();
}

void Store::enterPendingTransaction()
{
    for (size_t i = 0; i < m_levels.size(); ++i) {
        Level &level = m_levels[i];
        if (level.issued)
            continue;
        // Outside an open transaction the first statement takes the write
        // lock at once: upgrading a read lock later could fail immediately.
        const QByteArray sql = i == 0 ? QByteArray("BEGIN IMMEDIATE")
                                      : QByteArray("SAVEPOINT osp") + QByteArray::number(int(i));
        const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, QString());
        level.issued = true;
        if (i == 0)
            m_changesAtBegin = sqlite3_total_changes(m_db);
    }
}

void Store::commit()
{
    if (m_levels.empty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("No transaction is active"));
    const Level level = m_levels.back();
    const size_t index = m_levels.size() - 1;
    if (!level.issued) {
        m_levels.pop_back();
        return;
    }
    const QByteArray sql = index == 0 ? QByteArray("COMMIT")
                                      : QByteArray("RELEASE osp") + QByteArray::number(int(index));
    const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    // Every writing statement has counted itself already; a transaction
    // that changed no row leaves the data as it was, and rows kept for
    // that data (read ahead, or reused by a caller) stay good.
    if (sqlite3_total_changes(m_db) != m_changesAtBegin)
        noteWrite();
    if (rc != SQLITE_OK) {
        // The caller rolls back; the level stays so that rollback() ends it.
        fail(rc, QStringLiteral("Commit"));
    }
    m_levels.pop_back();
}

void Store::rollback() noexcept
{
    if (m_levels.empty())
        return;
    const Level level = m_levels.back();
    const size_t index = m_levels.size() - 1;
    m_levels.pop_back();
    if (!level.issued)
        return;
    noteWrite();
    if (sqlite3_get_autocommit(m_db)) {
        // SQLite already rolled the whole transaction back (a fatal error).
        m_levels.clear();
        return;
    }
    if (index == 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray name = QByteArray("osp") + QByteArray::number(int(index));
        sqlite3_exec(m_db, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    }
}

void Store::rekey(const QString &password)
{
    checkPasswordLength(password);
    if (password.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A store needs a table password"));
    const QByteArray key = keyBytes(password);
    noteWrite();
    const int rc = sqlite3_rekey(m_db, key.constData(), key.size());
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("Changing the table password"));
}

// ---------------------------------------------------------------- statements

sqlite3_stmt *Store::acquire(const QString &sql, bool *cached)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->inUse) {
        it->inUse = true;
        *cached = true;
        return it->stmt;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), text.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, QString());
    }
    if (!stmt)
        throw EDBEngineError(StoreFailure, QStringLiteral("Empty statement"));
    if (it == m_statements.end()) {
        m_statements.insert(sql, CachedStatement{stmt, true});
        *cached = true;
    } else {
        *cached = false; // same text already running (nested use)
    }
    return stmt;
}

void Store::release(sqlite3_stmt *stmt, bool cached)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!cached) {
        sqlite3_finalize(stmt);
        return;
    }
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
        if (it->stmt == stmt) {
            it->inUse = false;
            return;
        }
    }
}

Statement::Statement(Store &store, const QString &sql)
    : m_store(store), m_sql(sql), m_stmt(store.acquire(sql, &m_cached))
{
    // A cached statement keeps its counters across runs; sorted() speaks of this run.
    sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_SORT, 1);
}

bool Statement::sorted() const
{
    return sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_SORT, 0) > 0;
}

Statement::~Statement()
{
    m_store.release(m_stmt, m_cached);
}

void Statement::bindAll(const QVariantList &values)
{
    sqlite3_reset(m_stmt);
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

QString Statement::parameterName(int index) const
{
    const char *name = sqlite3_bind_parameter_name(m_stmt, index);
    return name ? QString::fromUtf8(name) : QString();
}

void Statement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.userType()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), text.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Explicit length: a U+0000 inside the text survives.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), text.size(), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        m_store.fail(rc, QStringLiteral("Binding a parameter"));
}

bool Statement::step()
{
    m_store.enterPendingTransaction();
    if (!sqlite3_stmt_readonly(m_stmt))
        Store::noteWrite();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    m_store.fail(rc, QString());
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

static QString columnText(sqlite3_stmt *stmt, int column)
{
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return QString::fromUtf8(text, bytes);
}

QVariant Statement::raw(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(columnText(m_stmt, column));
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant();
    }
}

QVariant Statement::value(int column, FieldType type) const
{
    const int storage = sqlite3_column_type(m_stmt, column);
    if (storage == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case FieldType::String:
        if (storage == SQLITE_TEXT) {
            const QString s = columnText(m_stmt, column);
            return s.isEmpty() ? QVariant() : QVariant(s);
        }
        return QVariant(columnText(m_stmt, column));
    case FieldType::SmallInt:
    case FieldType::Integer:
        return QVariant(int(sqlite3_column_int64(m_stmt, column)));
    case FieldType::Boolean:
        return QVariant(sqlite3_column_int64(m_stmt, column) != 0);
    case FieldType::Date: {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        QDate d = parseIsoDate(text, sqlite3_column_bytes(m_stmt, column));
        if (!d.isValid())
            d = parseDate(columnText(m_stmt, column));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return QVariant();
}

} // namespace odb
