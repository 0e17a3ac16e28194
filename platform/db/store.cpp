/*
 * Carries the backend-neutral half of a database store: it picks the server or embedded backend
 * from the location text, builds index SQL, caches schemas and prepared statements, and keeps the
 * stack of nested transactions. A Statement borrows a prepared statement through acquire(), and
 * its step() first sends whatever BEGIN or SAVEPOINT is still owed, so a transaction that runs
 * nothing costs no SQL. Commits that changed rows and rollbacks of issued levels raise a
 * process-wide write counter. That counter and the backend's commitMark() form the Generation by
 * which callers judge whether rows they kept are still current.
 */
#include "platform/db/store.h"
#include "platform/db/statementobserver.h"

#include "platform/db/errors.h"
#include "platform/db/postgresstore.h"
#include "platform/db/sqlitestore.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace odb {

QString cannotOpenStore(const QString &location, const QString &why)
{
    // Both values go into one arg() call, so a "%2" inside the location is not taken for a
    // placeholder.
    return QStringLiteral("Cannot open the security store in \"%1\": %2").arg(Store::displayName(location), why);
}

// Reads back what declaredType() writes, matching by prefix, so "INT" and "INTEGER" both give
// Integer. Whatever matches no prefix becomes String. For "TEXT(20)" the brackets are at 4 and 7,
// so mid(5, 2) yields size 20; without brackets, or with no number in them, size stays 0.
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

// Names are compared without regard to case; -1 means there is no such column.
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
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b" and the name
    // cannot end the identifier early.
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
    // Reached only if type holds a value outside the cases above.
    return QStringLiteral("TEXT");
}

// ---------------------------------------------------------------- Store

bool Store::isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString Store::displayName(const QString &location)
{
    return isServerLocation(location) ? PostgresStore::displayName(location) : QDir::toNativeSeparators(location);
}

bool Store::exists(const QString &location, const QStringList &passwords)
{
    if (isServerLocation(location))
        return PostgresStore::holdsStore(location, passwords);
    const QFileInfo file(filePath(location));
    // An empty file counts as no store. The passwords matter only for a server location.
    return file.exists() && file.size() > 0;
}

std::unique_ptr<Store> Store::open(const QString &location, const QStringList &passwords)
{
    if (isServerLocation(location))
        return PostgresStore::open(location, passwords);
    return SqliteStore::open(location, passwords);
}

// Both password checks run before either backend is called, so a refused password creates nothing.
std::unique_ptr<Store> Store::create(const QString &location, const QString &password)
{
    checkPasswordLength(password);
    if (password.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A store needs a table password"));
    if (isServerLocation(location))
        return PostgresStore::create(location, password);
    return SqliteStore::create(location, password);
}

static quint64 s_writes = 0; // writes through any store of this process (GUI thread only)

void Store::noteWrite()
{
    ++s_writes;
}

static quint64 s_passwordChanges = 0; // through any store of this process (GUI thread only)

void Store::changePassword(const QString &password)
{
    // Counted before rekey() runs, so an attempt that throws is counted too.
    ++s_passwordChanges;
    rekey(password);
}

quint64 Store::passwordChanges()
{
    return s_passwordChanges;
}

Store::Store(const QString &directory) : m_directory(directory) {}

Store::~Store() = default;

// Returns the caller's known generation without asking the backend while it is the last one
// checked, no write was counted since, and it is young enough. With the clock read on every eighth
// call, up to seven calls in a row return known however old it is, so a change made outside this
// process can go unnoticed that long. A maxAgeMs of 0 or less forces a fresh check.
Store::Generation Store::generationWithin(const Generation &known, int maxAgeMs) const
{
    if (maxAgeMs <= 0 || known.writes != s_writes || known != m_lastChecked || !m_clock.isValid())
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
    // Taken before commitMark(), so the age includes the time spent reading the mark.
    m_checkedAt = m_clock.elapsed();
    m_callsSinceClock = 0;
    Generation g;
    g.writes = s_writes;
    g.header = commitMark();
    // g.writes was copied before this increment. With s_writes at 5, g holds writes 5 and header
    // "6" while the counter moves to 6, so the next generationWithin() sees a mismatch and asks
    // the backend again.
    if (g.header.isNull())
        g.header = QByteArray::number(++s_writes); // unreadable: never equal
    m_lastChecked = g;
    return g;
}

QString Store::filePath(const QString &directory)
{
    return QDir(directory).filePath(QLatin1String(FileName));
}

// Keeps the low byte of each character: U+00E9 becomes the single byte E9, not its two UTF-8
// bytes. It loses nothing only for text that passes checkPasswordLength(); U+0141 would give 41,
// the same as "A".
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

// ---------------------------------------------------------------- schema

bool Store::hasTable(const QString &name)
{
    const QString key = name.toLower();
    if (m_knownTables.contains(key) || m_schemas.contains(key))
        return true;
    // Only a found table is remembered. A missing one is looked up again each time, so a table
    // created later is noticed.
    if (!findTable(name))
        return false;
    m_knownTables.insert(key);
    return true;
}

// Loads a schema on first use and then serves it from m_schemas under the lower-cased name. The
// result refers into that cache, so it is good no longer than its entry. If loadSchema() throws,
// nothing is cached.
const TableSchema &Store::schema(const QString &name)
{
    const QString key = name.toLower();
    auto it = m_schemas.constFind(key);
    if (it != m_schemas.constEnd())
        return *it;
    TableSchema schema;
    loadSchema(name, &schema);
    return *m_schemas.insert(key, schema);
}

// The same table and fields always give the same name, such as lk_t_a_b for table t and fields a,
// b. createLookupIndex() relies on this: its IF NOT EXISTS makes a repeated call harmless.
QString Store::lookupIndexName(const QString &table, const QStringList &fields)
{
    return QStringLiteral("lk_") + table + QLatin1Char('_') + fields.join(QLatin1Char('_'));
}

// The flag is ignored here; createIndexes() passes true for primary key columns and false for the
// rest.
QString Store::indexColumns(const QStringList &fields, bool) const
{
    QStringList quoted;
    for (const QString &name : fields)
        quoted.append(quoteIdentifier(name));
    return quoted.join(QLatin1Char(','));
}

void Store::createLookupIndex(const QString &table, const QStringList &fields)
{
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
             .arg(quoteIdentifier(lookupIndexName(table, fields)), quoteIdentifier(table), indexColumns(fields, false)));
}

void Store::createIndexes(const QString &name, const TableDescriptor &descriptor)
{
    // These CREATE statements lack IF NOT EXISTS, unlike the lookup indexes, so they fail if an
    // index of that name is still there.
    const QString table = quoteIdentifier(name);
    if (!descriptor.primaryKey.isEmpty()) {
        exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                 .arg(quoteIdentifier(QStringLiteral("pk_") + name), table, indexColumns(descriptor.primaryKey, true)));
    } else if (descriptor.fields.size() >= 2) {
        // Without a primary key, the first two fields get a non-unique index. The second also gets
        // its own, because an index led by the first field serves a search on the second alone
        // poorly.
        const QString first = descriptor.fields[0].name;
        const QString second = descriptor.fields[1].name;
        exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                 .arg(quoteIdentifier(QStringLiteral("ix1_") + name), table, indexColumns({first, second}, false)));
        exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                 .arg(quoteIdentifier(QStringLiteral("ix2_") + name), table, indexColumns({second}, false)));
    }
    for (const QStringList &fields : descriptor.lookupIndexes)
        createLookupIndex(name, fields);
}

void Store::dropIndexes(const QString &table)
{
    // indexNames() is evaluated once, before the first DROP runs, so the loop does not walk a list
    // that changes under it.
    for (const QString &name : indexNames(table))
        exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteIdentifier(name)));
}

// ---------------------------------------------------------------- transactions

void Store::begin(bool immediate)
{
    // Only records the level. Unless immediate is set, no SQL is sent until a statement steps.
    m_levels.push_back({false, immediate});
    if (!immediate)
        return;
    try {
        enterPendingTransaction();
    } catch (...) {
        // Not begun: the caller's rollback() is never reached.
        m_levels.pop_back();
        throw;
    }
}

void Store::enterPendingTransaction()
{
    // Works from the outermost level inwards, so issued levels always come before unissued ones.
    // After two plain begin() calls, the first step() runs beginWrite() and then SAVEPOINT osp1.
    for (size_t i = 0; i < m_levels.size(); ++i) {
        Level &level = m_levels[i];
        if (level.issued)
            continue;
        // Outside an open transaction the first statement takes the write
        // lock at once: upgrading a read lock later could fail immediately.
        if (i == 0) {
            m_pendingReleases.clear();
            beginWrite();
        } else {
            // Owed releases go first in the same text, for example "RELEASE osp1; SAVEPOINT osp1",
            // so the old savepoint is gone before its name is used again.
            control(std::exchange(m_pendingReleases, QByteArray()) + "SAVEPOINT osp" + QByteArray::number(int(i)));
        }
        // Set only once the command has succeeded; commit() and rollback() send nothing for a
        // level that never started.
        level.issued = true;
        // The baseline belongs to the outermost level. An inner commit therefore also counts as a
        // write when the rows changed earlier, in an enclosing level.
        if (i == 0)
            m_changesAtBegin = totalChanges();
    }
}

void Store::commit()
{
    if (m_levels.empty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("No transaction is active"));
    const Level level = m_levels.back();
    const size_t index = m_levels.size() - 1;
    // No statement ran inside this level, so the backend knows nothing of it.
    if (!level.issued) {
        m_levels.pop_back();
        return;
    }
    // Every writing statement has counted itself already; a transaction
    // that changed no row leaves the data as it was, and rows kept for
    // that data (read ahead, or reused by a caller) stay good.
    if (totalChanges() != m_changesAtBegin)
        noteWrite();
    if (index > 0) {
        const QByteArray release = "RELEASE osp" + QByteArray::number(int(index));
        if (defersRelease()) {
            // Nothing can roll back to the level in between.
            m_pendingReleases += release + "; ";
        } else {
            control(release);
        }
        m_levels.pop_back();
        return;
    }
    // On failure the caller rolls back; the level stays so that rollback() ends it.
    m_pendingReleases.clear();
    // Ending the outermost transaction ends its savepoints as well, so owed releases need not be
    // sent.
    commitWrite();
    m_levels.pop_back();
}

void Store::rollback() noexcept
{
    if (m_levels.empty())
        return;
    const Level level = m_levels.back();
    const size_t index = m_levels.size() - 1;
    // Popped before any SQL is sent, so the level is gone even if the rollback fails.
    m_levels.pop_back();
    if (!level.issued)
        return;
    // Rows read inside the level may show data that is now undone, so kept rows must count as
    // stale.
    noteWrite();
    // Releases still owed are of levels inside this one, which the rollback
    // ends anyway (and a failed statement may have left the transaction
    // refusing anything but a rollback).
    m_pendingReleases.clear();
    try {
        if (!transactionOpen()) {
            // The store already ended the whole transaction (a fatal error,
            // a lost connection).
            m_levels.clear();
            // With all levels gone, an enclosing rollback() does nothing, while an enclosing
            // commit() throws instead of reporting success for lost work.
            return;
        }
        if (index == 0) {
            control("ROLLBACK");
        } else {
            const QByteArray name = QByteArray("osp") + QByteArray::number(int(index));
            // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE
            // removes it.
            control("ROLLBACK TO " + name + "; RELEASE " + name);
        }
    } catch (...) {
        // Nothing more can be done; the connection ends the transaction.
    }
}

// ---------------------------------------------------------------- statements

namespace {

StatementObserver &statementObserver()
{
    // Built on first use, so an observer can be set even during static initialisation.
    static StatementObserver observer;
    return observer;
}

} // namespace

void setStatementObserver(StatementObserver observer) { statementObserver() = std::move(observer); }

// Hands out the cached statement for exactly this SQL text if it is idle, and otherwise prepares
// one. With cached true the map owns it; with cached false the caller does, and release() deletes
// it. The caller must pass the same flag back.
PreparedStatement *Store::acquire(const QString &sql, bool *cached)
{
    if (statementObserver())
        statementObserver()(sql);
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->second.inUse) {
        it->second.inUse = true;
        *cached = true;
        it->second.stmt->startRun();
        return it->second.stmt.get();
    }
    std::unique_ptr<PreparedStatement> stmt = prepare(sql);
    *cached = it == m_statements.end();
    if (!*cached)
        return stmt.release(); // same text already running (nested use)
    PreparedStatement *raw = stmt.get();
    const auto entry = m_statements.emplace(sql, CachedStatement{std::move(stmt), true}).first;
    // Elements of the map keep their address when it grows.
    m_cachedByStatement.emplace(raw, &entry->second);
    return raw;
}

void Store::release(PreparedStatement *stmt, bool cached)
{
    // Drops the bound values, so an idle cached statement neither holds them nor carries them into
    // its next use.
    stmt->clearBindings();
    if (!cached) {
        delete stmt;
        return;
    }
    const auto entry = m_cachedByStatement.find(stmt);
    if (entry != m_cachedByStatement.end())
        entry->second->inUse = false;
}

// acquire() writes m_cached while m_stmt is being initialised, so m_cached must not be initialised
// after m_stmt. The store must outlive the Statement, whose destructor calls back into it.
Statement::Statement(Store &store, const QString &sql)
    : m_store(store), m_stmt(store.acquire(sql, &m_cached))
{
}

Statement::~Statement()
{
    m_store.release(m_stmt, m_cached);
}

void Statement::bindAll(const QVariantList &values)
{
    // A statement that has already stepped must be reset before it takes new values. Parameters
    // count from 1, so values[0] goes to parameter 1.
    m_stmt->reset();
    for (int i = 0; i < values.size(); ++i)
        m_stmt->bind(i + 1, values[i]);
}

bool Statement::step()
{
    // This is where a lazily begun transaction really starts; once every level is issued, the call
    // sends nothing.
    m_store.enterPendingTransaction();
    return m_stmt->step();
}

} // namespace odb
