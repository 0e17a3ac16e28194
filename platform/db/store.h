#ifndef OSTREL_DB_STORE_H
#define OSTREL_DB_STORE_H

#include "platform/db/field.h"
#include "platform/db/fieldconversion.h"
#include "platform/db/tabledescriptor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace odb {

// One column of a stored table as the engine sees it.
struct ColumnInfo {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters of a String column; 0 = unlimited
};

// The layout of one stored table: its SQL name, columns and primary key.
struct TableSchema {
    QString sqlName;
    QVector<ColumnInfo> columns;
    QStringList primaryKey;

    int columnIndex(const QString &name) const; // case-insensitive; -1 if none
};

// The one SQLCipher file of a security directory, opened with a session
// password. Owns the sqlite3 handle, a cache of prepared statements and the
// transaction stack shared by every table and statement of its database.
// Like every Qt object of the engine, a store is used from one thread only
// (its connection is opened without SQLite's per-call mutex).
class Store
{
public:
    static constexpr const char *FileName = "ostrel.db";

    // Opens the existing store of directory, trying each password as the key.
    // Throws EDBEngineError CannotOpenStore naming the directory when the
    // directory or file is missing, empty, damaged, foreign or locked away by
    // a password the list does not hold.
    static std::unique_ptr<Store> open(const QString &directory, const QStringList &passwords);
    // Creates a new, empty store keyed with password. The file must not exist
    // or be empty.
    static std::unique_ptr<Store> create(const QString &directory, const QString &password);
    ~Store();

    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString directory() const { return m_directory; }
    static QString filePath(const QString &directory);

    // Layout of the table whose name matches name without regard to case.
    // Throws NotFound when there is none.
    const TableSchema &schema(const QString &name);
    bool hasTable(const QString &name);
    void forgetSchemas() { m_schemas.clear(); }

    // Transactions. begin(true) takes the write lock now (BEGIN IMMEDIATE,
    // waiting on the busy timeout). begin(false) defers it: nothing is sent
    // until the first statement runs, and that statement then takes the
    // write lock at once, so a question asked before any statement holds no
    // lock, and a read followed by a write can never deadlock with another
    // writer. Nested levels become savepoints.
    void begin(bool immediate);
    void commit();
    void rollback() noexcept;
    // Runs fn in a write transaction taken at once (a savepoint inside an
    // open one): committed when fn returns, rolled back when it throws.
    template <typename Fn>
    void write(Fn &&fn)
    {
        begin(true);
        try {
            fn();
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }
    int depth() const { return int(m_levels.size()); }
    // Sends the BEGIN/SAVEPOINTs of deferred levels; statements call it.
    void enterPendingTransaction();

    // Runs SQL without results (DDL, pragmas). Throws on failure.
    void exec(const QString &sql);

    // Raises the EDBEngineError matching the last failure of the handle.
    [[noreturn]] void fail(int rc, const QString &what) const;

    // Statement cache: prepared statements keyed by their text.
    sqlite3_stmt *acquire(const QString &sql, bool *cached);
    void release(sqlite3_stmt *stmt, bool cached);

    // A mark that changes whenever the stored data may have changed: any
    // write through a store of this process, or a commit by another process
    // (every commit rewrites the file's first page, so its bytes change).
    // Cursors keep rows they read ahead only while the mark stays the same.
    struct Generation {
        quint64 writes = 0;
        QByteArray header;
        bool operator==(const Generation &o) const { return writes == o.writes && header == o.header; }
        bool operator!=(const Generation &o) const { return !(*this == o); }
    };
    Generation generation() const;
    // As generation(), but when `known` was confirmed less than maxAgeMs
    // ago and this process wrote nothing since, returns it without reading
    // the file.
    Generation generationWithin(const Generation &known, int maxAgeMs) const;
    static void noteWrite();

    // Reads every page and index of the store. Throws EDBEngineError
    // CannotOpenStore naming the directory, with SQLite's findings as
    // detail, when any is damaged. Changes nothing.
    void checkIntegrity();

    // Changes the key to password (the store must be open with the old one).
    void rekey(const QString &password);

    // Key bytes of a session password: one byte per character U+0000..U+00FF.
    static QByteArray keyBytes(const QString &password);
    static void checkPasswordLength(const QString &password);

private:
    Store(sqlite3 *db, const QString &directory);
    void configure();
    void loadSchema(const QString &name);

    struct Level {
        bool issued;
        bool immediate;
    };
    sqlite3 *m_db;
    QString m_directory;
    QHash<QString, TableSchema> m_schemas; // by lower-case name
    struct CachedStatement {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    QHash<QString, CachedStatement> m_statements;
    std::vector<Level> m_levels;
    int m_changesAtBegin = 0; // sqlite3_total_changes when the outer level was sent
    mutable QElapsedTimer m_clock;
    mutable qint64 m_checkedAt = -1000000;
    mutable int m_callsSinceClock = 0;
    mutable Generation m_lastChecked;
};

// Scoped use of one prepared statement: binds, steps, reads columns and
// resets the statement when it goes out of scope, so no statement keeps a
// read lock on the file between engine calls.
class Statement
{
public:
    Statement(Store &store, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds values to ?1.. in order, after clearing the previous run.
    void bindAll(const QVariantList &values);
    void bind(int index, const QVariant &value); // 1-based
    int parameterCount() const;
    QString parameterName(int index) const; // 1-based, "" for "?"

    // Steps once; true when a row is available, false when done.
    bool step();
    void reset();
    // True when this run sorted its rows (no index served its ORDER BY).
    // Such a statement reads and sorts every matching row before the
    // first one comes back, whatever its LIMIT.
    bool sorted() const;

    int columnCount() const;
    bool isNull(int column) const;
    // Column converted to a field type (null stays an invalid QVariant).
    QVariant value(int column, FieldType type) const;
    // Column as stored: qlonglong, double, QString, QByteArray or invalid.
    QVariant raw(int column) const;
    qint64 int64(int column) const;

private:
    Store &m_store;
    QString m_sql;
    sqlite3_stmt *m_stmt;
    bool m_cached;
};

// Names and column types as the store's SQL writes them.
QString quoteIdentifier(const QString &name);
QString declaredType(const FieldDescriptor &field);

} // namespace odb

#endif
