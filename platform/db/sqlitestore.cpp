/*
 * Keeps a store in one encrypted SQLite file, keyed through SQLCipher. open() tries the given
 * passwords in turn and create() starts a new file; both wrap the handle in a SqliteStore and run
 * configure(), which has to come before other work because later SQL names the collation and
 * function it registers. prepare() turns SQL into a SqliteStatement, which converts between
 * QVariant and SQLite's storage classes, while fail() turns SQLite result codes into
 * EDBEngineError. A layout change renames the table, builds it anew and copies the rows over.
 */
#include "platform/db/sqlitestore.h"

#include "platform/db/errors.h"
#include "platform/db/writeerrors.h"
#include "platform/db/fieldconversion.h"
#include "platform/db/textfit.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace odb {

namespace {

// How long SQLite keeps retrying a lock held by another connection before a call gives up with
// SQLITE_BUSY.
constexpr int BusyTimeoutMs = 5000;

// Case-insensitive comparison for Locate: SQLite's NOCASE folds ASCII only,
// this one folds every letter the way QString does.
int compareNoCase(void *, int n1, const void *s1, int n2, const void *s2)
{
    // SQLite passes byte counts and does not promise a terminating zero, so the lengths have to go
    // along. "É" and "é" compare equal here, where NOCASE would keep them apart.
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
    // Bytes overcount text beyond ASCII: "Zoë" with size 3 has 4 bytes and so gets this far, but
    // its 3 characters fit and the original value goes back.
    if (whole.size() <= size) {
        sqlite3_result_value(context, value);
        return;
    }
    const QByteArray cut = fitText(whole, size).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, as cut is gone when the function returns.
    sqlite3_result_text(context, cut.constData(), cut.size(), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    // The text has to be fetched before its length: the first call may convert the value to UTF-8,
    // and the byte count then speaks of the converted form.
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return QString::fromUtf8(text, bytes);
}

} // namespace

// ---------------------------------------------------------------- statements

class SqliteStore::SqliteStatement final : public PreparedStatement
{
public:
    // Takes over stmt, which the destructor finalizes. The store is only referenced, so it has to
    // outlive the statement.
    SqliteStatement(const SqliteStore &store, sqlite3_stmt *stmt) : m_store(store), m_stmt(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    void clearBindings() override
    {
        // The reset comes first because SQLite refuses to change bindings in the middle of a run.
        // It keeps the old values, so the second call is needed to set every parameter back to
        // NULL.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    void bind(int index, const QVariant &value) override;
    int parameterCount() const override { return sqlite3_bind_parameter_count(m_stmt); }
    QString parameterName(int index) const override
    {
        // The name includes its prefix, as in ":NAME"; SQLite gives a null pointer for a nameless
        // "?", which becomes an empty string.
        const char *name = sqlite3_bind_parameter_name(m_stmt, index);
        return name ? QString::fromUtf8(name) : QString();
    }
    bool step() override;
    void reset() override { sqlite3_reset(m_stmt); }
    // A cached statement keeps its counters across runs; the count is
    // cleared when a run starts, so it speaks of this run.
    bool sorted() const override { return sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_SORT, 0) > 0; }
    // The last argument 1 makes SQLite zero the counter; sorted() passes 0, which leaves it
    // standing.
    void startRun() override { sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_SORT, 1); }
    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    bool isText(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_TEXT; }
    QVariant value(int column, FieldType type) const override;
    QVariant raw(int column) const override;
    qint64 int64(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    // Both this count and the last rowid belong to the connection, not the statement, so they have
    // to be read before another statement writes through the same handle.
    int changes() const override { return sqlite3_changes(m_store.handle()); }
    qint64 insertedRowid() const override { return sqlite3_last_insert_rowid(m_store.handle()); }

private:
    const SqliteStore &m_store;
    sqlite3_stmt *m_stmt;
};

void SqliteStore::SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    // Only an invalid QVariant becomes NULL here. A null QString inside a valid QVariant is stored
    // as empty text, which value() gives back as null for a String field.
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
            // Dates are stored as ISO text, so that comparing the text also orders the dates:
            // "2021-02-03" sorts before "2021-11-01".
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

bool SqliteStore::SqliteStatement::step()
{
    // Noted before the step, so a write that then fails has been noted too.
    if (!sqlite3_stmt_readonly(m_stmt))
        Store::noteWrite();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail() throws, so the reset has to come before it; otherwise the statement would stay in its
    // failed run. The connection still holds the error text afterwards.
    sqlite3_reset(m_stmt);
    m_store.fail(rc, QString());
}

QVariant SqliteStore::SqliteStatement::raw(int column) const
{
    // The storage class of each single value decides, not the column's declaration: integers
    // arrive as 64-bit numbers and dates as the text they were stored as.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(columnText(m_stmt, column));
    case SQLITE_BLOB: {
        // The QByteArray copies the bytes, because SQLite's pointer does not survive the next step
        // or reset.
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant();
    }
}

QVariant SqliteStore::SqliteStatement::value(int column, FieldType type) const
{
    // Read before any conversion: fetching a value as text or as a number may convert it in place,
    // and its type is undefined after that.
    const int storage = sqlite3_column_type(m_stmt, column);
    if (storage == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case FieldType::String:
        if (storage == SQLITE_TEXT) {
            const QString s = columnText(m_stmt, column);
            // Empty text reads as null, so a caller cannot tell it from a stored NULL.
            return s.isEmpty() ? QVariant() : QVariant(s);
        }
        // A value stored as a number is given as its text, 42 as "42".
        return QVariant(columnText(m_stmt, column));
    case FieldType::SmallInt:
    case FieldType::Integer:
        // SQLite converts what is not stored as an integer: the text "12" reads as 12, and text
        // that starts with no number reads as 0.
        return QVariant(int(sqlite3_column_int64(m_stmt, column)));
    case FieldType::Boolean:
        return QVariant(sqlite3_column_int64(m_stmt, column) != 0);
    case FieldType::Date: {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        // The ISO form is tried first, straight from SQLite's bytes; other spellings go through
        // parseDate(). Text neither can read gives null, not an error.
        QDate d = parseIsoDate(text, sqlite3_column_bytes(m_stmt, column));
        if (!d.isValid())
            d = parseDate(columnText(m_stmt, column));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return QVariant();
}

std::unique_ptr<PreparedStatement> SqliteStore::prepare(const QString &sql)
{
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    // Compiles the first statement of the text only; the null last argument means the position
    // where it ended is not reported. exec() is the call for a sequence of statements.
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), text.size(), &raw, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        fail(rc, QString());
    }
    // SQLite reports success but gives no statement when the text holds nothing except blanks or
    // comments.
    if (!raw)
        throw EDBEngineError(StoreFailure, QStringLiteral("Empty statement"));
    return std::make_unique<SqliteStatement>(*this, raw);
}

// ---------------------------------------------------------------- store

SqliteStore::SqliteStore(sqlite3 *db, const QString &directory) : Store(directory), m_db(db) {}

SqliteStore::~SqliteStore()
{
    // Statements go before the handle they were prepared on. With one still alive,
    // sqlite3_close_v2() would put off the real closing until that one is finalized.
    dropStatements();
    // Autocommit is off exactly while a transaction is open. The result of the rollback is
    // ignored, since a destructor has nobody to report it to.
    if (levelsIssued() && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

// Opens the file with one key and proves the key right by reading the
// schema; SQLCipher reports a wrong key only on the first read.
static sqlite3 *tryOpen(const QString &path, const QByteArray &key, int flags, int *rc)
{
    sqlite3 *db = nullptr;
    *rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (*rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same; a null handle is accepted.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The key has to be set before anything reads the file. The timeout also precedes the first
    // read, so that a briefly locked file is waited for.
    sqlite3_key(db, key.constData(), key.size());
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    *rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

std::unique_ptr<Store> SqliteStore::open(const QString &directory, const QStringList &passwords)
{
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory, QStringLiteral("the directory does not exist")));
    const QString path = filePath(directory);
    const QFileInfo file(path);
    if (!file.exists())
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory, QStringLiteral("the directory holds no store")));
    // SQLite takes an empty file for an empty database; a store is never empty.
    if (file.size() == 0)
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory, QStringLiteral("the store file is empty")));

    // The starting value stands when every password is skipped: a list holding just an empty one
    // tries nothing and is reported as a wrong password, not as an unset one.
    int lastRc = SQLITE_NOTADB;
    for (const QString &password : passwords) {
        // An empty key would open the file as a plain SQLite database.
        if (password.isEmpty() || password.size() > MaxPasswordLength)
            continue;
        int rc = SQLITE_OK;
        sqlite3 *db = tryOpen(path, keyBytes(password), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &rc);
        if (!db) {
            lastRc = rc;
            // A lock says nothing about the key, and each further password could wait out the
            // timeout again: three passwords might take 15 seconds instead of 5.
            if (rc == SQLITE_BUSY)
                break;
            continue;
        }
        // The store owns the handle from here on, so it is closed even if configure() throws.
        std::unique_ptr<SqliteStore> store(new SqliteStore(db, directory));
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
    throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory, why));
}

std::unique_ptr<Store> SqliteStore::create(const QString &directory, const QString &password)
{
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory, QStringLiteral("the directory does not exist")));
    const QString path = filePath(directory);
    const QFileInfo file(path);
    // A file of zero bytes counts as free: open() refuses it as a store, and SQLite fills it like
    // a new one.
    if (file.exists() && file.size() > 0)
        throw EDBEngineError(TableExists, cannotOpenStore(directory, QStringLiteral("a store is already there")));
    int rc = SQLITE_OK;
    sqlite3 *db = tryOpen(path, keyBytes(password),
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &rc);
    if (!db)
        throw EDBEngineError(CannotOpenStore, cannotOpenStore(directory, QString::fromUtf8(sqlite3_errstr(rc))));
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, directory));
    store->configure();
    return store;
}

void SqliteStore::configure()
{
    // A security directory may sit on a shared folder: no WAL.
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // Collations and functions belong to the connection, not to the file, so they are registered
    // at each opening.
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
    const qint64 fileSize = QFileInfo(filePath(directory())).size();
    // A file may be longer than its header says, but not shorter: 10 pages of 4096 bytes need
    // 40960, so a file of 36864 bytes is refused.
    if (pageCount * pageSize > fileSize) {
        throw EDBEngineError(CannotOpenStore,
                             cannotOpenStore(directory(), QStringLiteral("the store file is damaged (truncated)")));
    }
}

// Every commit rewrites the file's first page, so the bytes of its header
// change with each one. Read through SQLite's own file handle: opening and
// closing a second descriptor on the file would drop SQLite's POSIX locks.
QByteArray SqliteStore::commitMark() const
{
    // The pointer stays null or without methods when SQLite has no file open, and the mark is then
    // empty.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file
        && file->pMethods) {
        char bytes[16];
        // xRead goes beneath the page cache and gets the bytes as they lie on disk, still
        // encrypted, so a mark can be compared but not interpreted. A file shorter than 24 + 16 =
        // 40 bytes gives a short read and an empty mark.
        if (file->pMethods->xRead(file, bytes, sizeof bytes, 24) == SQLITE_OK)
            return QByteArray(bytes, sizeof bytes);
    }
    return QByteArray();
}

void SqliteStore::exec(const QString &sql)
{
    forgetSchemas(); // the statement may change what tables there are
    enterPendingTransaction();
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message can be freed at once, because fail() asks the connection for its text.
    sqlite3_free(error);
    // Noted before the result is looked at: a sequence stops at its first failing statement, and
    // those before it may already have written.
    noteWrite();
    // The first two words name the failed operation, such as "ALTER TABLE", and keep the rest of
    // the SQL out of the message.
    if (rc != SQLITE_OK)
        fail(rc, sql.section(QLatin1Char(' '), 0, 1));
}

void SqliteStore::control(const QByteArray &sql)
{
    // Unlike exec(), this neither forgets schemas nor enters a pending transaction, as it carries
    // the transaction commands themselves.
    const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql == "COMMIT" ? QStringLiteral("Commit") : QString());
}

void SqliteStore::beginWrite()
{
    // IMMEDIATE takes the write lock at once, so a clash with another writer shows here and not
    // halfway through the work, at the first write.
    control("BEGIN IMMEDIATE");
}

qint64 SqliteStore::totalChanges() const
{
    // Counts from the opening of the connection, so only the difference between two readings tells
    // what a piece of work changed.
    return sqlite3_total_changes(m_db);
}

bool SqliteStore::transactionOpen() const
{
    // SQLite itself is asked, because some errors, such as a full disk, can make it roll back on
    // its own.
    return !sqlite3_get_autocommit(m_db);
}

// True means that a transaction was begun here and the caller owes an endRead(); after false,
// endRead() must not be called, or it would end a transaction begun by someone else.
bool SqliteStore::beginRead()
{
    // A transaction of the store (or one begun on the handle) already
    // keeps the lock; nesting would gain nothing.
    if (depth() > 0 || !sqlite3_get_autocommit(m_db))
        return false;
    // A deferred BEGIN takes no lock until the first read, so it cannot
    // wait or fail on another writer; if it fails anyway the statements
    // simply run one by one as before.
    return sqlite3_exec(m_db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteStore::endRead() noexcept
{
    if (sqlite3_get_autocommit(m_db))
        return; // already ended by SQLite itself
    // Should the commit fail, the rollback still lets go of the lock. Neither result is thrown, as
    // the method is noexcept and runs from a destructor.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteStore::fail(int rc, const QString &what) const
{
    // Extended codes keep the primary one in their low byte: 2067, a broken UNIQUE constraint,
    // gives 19, which is SQLITE_CONSTRAINT.
    const int primary = rc & 0xFF;
    // Copied first, as the next call on the handle may replace the message.
    const QString detail = QString::fromUtf8(sqlite3_errmsg(m_db));
    // Every kind of constraint is reported as a key violation, NOT NULL included; the appended
    // entry has SQLite's own words.
    if (primary == SQLITE_CONSTRAINT) {
        EDBEngineError error(KeyViolation, QStringLiteral("Key violation"));
        error.append(StoreFailure, detail);
        throw error;
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        EDBEngineError error(StoreBusy,
                             QStringLiteral("The store in \"%1\" is in use by another user; try again")
                                 .arg(QDir::toNativeSeparators(directory())));
        error.append(StoreFailure, detail);
        throw error;
    }
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        EDBEngineError error(CannotOpenStore,
                             cannotOpenStore(directory(), QStringLiteral("the store file is damaged")));
        error.append(StoreFailure, detail);
        throw error;
    }
    // What remains gets a code of its own only if the file is read-only or the disk is full.
    const int code = primary == SQLITE_READONLY ? StoreReadOnly
        : primary == SQLITE_FULL                 ? int(StoreFull)
                                                 : int(StoreFailure);
    EDBEngineError error(code, what.isEmpty() ? detail : what + QStringLiteral(": ") + detail);
    throw error;
}

void SqliteStore::checkIntegrity()
{
    QStringList problems;
    try {
        Statement st(*this, QStringLiteral("PRAGMA integrity_check(20)"));
        while (st.step()) {
            // A sound file gives the single row "ok"; otherwise each row describes a problem, and
            // the check stops after 20.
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
                         cannotOpenStore(directory(), QStringLiteral("the store file is damaged")));
    error.append(StoreFailure, problems.join(QLatin1Char('\n')));
    throw error;
}

void SqliteStore::rekey(const QString &password)
{
    checkPasswordLength(password);
    // open() skips empty passwords, so a store changed to one could not be opened again.
    if (password.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A store needs a table password"));
    const QByteArray key = keyBytes(password);
    noteWrite();
    const int rc = sqlite3_rekey(m_db, key.constData(), key.size());
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("Changing the table password"));
}

void SqliteStore::compact()
{
    // SQLite refuses VACUUM inside a transaction, so none may be open at this point.
    exec(QStringLiteral("VACUUM"));
}

QString SqliteStore::noCaseEquals(const QString &quotedColumn) const
{
    // Leaves one "?" for the caller to bind. The statement prepares only on a connection where
    // configure() has registered QNOCASE.
    return quotedColumn + QStringLiteral(" = ? COLLATE QNOCASE");
}

// ---------------------------------------------------------------- schema

bool SqliteStore::findTable(const QString &name)
{
    // NOCASE folds ASCII letters only, which is also how SQLite itself matches table names.
    Statement st(*this, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
    st.bind(1, name);
    return st.step();
}

bool SqliteStore::hasIndex(const QString &name)
{
    Statement st(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE"));
    st.bind(1, name);
    return st.step();
}

void SqliteStore::loadSchema(const QString &name, TableSchema *schema)
{
    {
        Statement st(*this, QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
        st.bind(1, name);
        if (!st.step()) {
            throw EDBEngineError(NotFound, QStringLiteral("Table %1 does not exist in \"%2\"")
                                               .arg(name, QDir::toNativeSeparators(directory())));
        }
        // Keeps the spelling the table was created with: asking for "users" may give "Users", and
        // the lookups below build on that.
        schema->sqlName = st.value(0, FieldType::String).toString();
    }
    {
        Statement st(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(schema->sqlName)));
        while (st.step()) {
            ColumnInfo column;
            column.name = st.value(1, FieldType::String).toString();
            column.type = typeFromDeclaration(st.value(2, FieldType::String).toString(), &column.size);
            schema->columns.append(column);
        }
    }
    {
        Statement st(*this, QStringLiteral("PRAGMA index_info(%1)")
                                .arg(quoteIdentifier(QStringLiteral("pk_") + schema->sqlName)));
        QVector<QPair<int, QString>> key;
        // Column 0 is the position within the index and column 2 the field name, so sorting the
        // pairs puts the fields in key order: (1, B), (0, A) becomes A, B.
        while (st.step())
            key.append({int(st.int64(0)), st.value(2, FieldType::String).toString()});
        std::sort(key.begin(), key.end());
        for (const auto &k : key)
            schema->primaryKey.append(k.second);
    }
}

// ---------------------------------------------------------------- layout

void SqliteStore::createLayout(const QString &name, const TableDescriptor &descriptor)
{
    QStringList columns;
    for (const FieldDescriptor &field : descriptor.fields)
        columns.append(quoteIdentifier(field.name) + QLatin1Char(' ') + declaredType(field));
    // Only columns are declared here; the indexes follow as separate statements, so a failure
    // there leaves the table in place unless a surrounding transaction is rolled back.
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(name), columns.join(QLatin1Char(','))));
    createIndexes(name, descriptor);
}

QStringList SqliteStore::indexNames(const QString &table)
{
    QStringList names;
    // Indexes that SQLite makes by itself for constraints have no SQL text and cannot be dropped,
    // so they are left out.
    Statement st(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"
                                       " AND tbl_name=?1 COLLATE NOCASE AND sql IS NOT NULL"));
    st.bind(1, table);
    while (st.step())
        names.append(st.raw(0).toString());
    return names;
}

// Moves a table aside, creates it in its new layout and copies its rows
// back. Rows keep the values of the columns both layouts share, cut to the
// new sizes only when longer; the order of rows (their rowids) is kept too.
void SqliteStore::restructureLayout(const QString &name, const TableDescriptor &descriptor)
{
    // Held as a copy, since every exec() below calls forgetSchemas() while the old columns are
    // still needed.
    const TableSchema old = schema(name); // NotFound when missing
    const QString temp = QStringLiteral("_old_") + old.sqlName;
    // Index names are unique within the database and a renamed table keeps its indexes, so the old
    // ones have to go before createLayout() can use their names again.
    dropIndexes(old.sqlName);
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(old.sqlName), quoteIdentifier(temp)));
    createLayout(name, descriptor);
    QStringList targets;
    QStringList sources;
    for (const FieldDescriptor &field : descriptor.fields) {
        // Both lists grow together, which keeps each source beside its target. A field new to the
        // layout is in neither and stays NULL in the copied rows; an old column without a match
        // goes with the old table.
        const int index = old.columnIndex(field.name);
        if (index < 0)
            continue;
        targets.append(quoteIdentifier(field.name));
        const QString source = quoteIdentifier(old.columns[index].name);
        sources.append(field.type == FieldType::String
                           ? QStringLiteral("fit_text(%1,%2)").arg(source).arg(field.size)
                           : source);
    }
    // With old columns A and B, and a new layout of a String A of size 10 and a C, table T is
    // filled by INSERT INTO T (rowid,A) SELECT rowid,fit_text(A,10) FROM _old_T, quoting left out.
    // As rowid leads both lists, the statement is valid even when no column is shared.
    exec(QStringLiteral("INSERT INTO %1 (rowid%2) SELECT rowid%3 FROM %4")
             .arg(quoteIdentifier(name),
                  targets.isEmpty() ? QString() : QLatin1Char(',') + targets.join(QLatin1Char(',')),
                  sources.isEmpty() ? QString() : QLatin1Char(',') + sources.join(QLatin1Char(',')),
                  quoteIdentifier(temp)));
    // Comes last, so the rows still exist under the temporary name until the copy has succeeded.
    exec(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(temp)));
}

} // namespace odb
