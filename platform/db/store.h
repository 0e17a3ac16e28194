#ifndef OSTREL_DB_STORE_H
#define OSTREL_DB_STORE_H

#include "platform/db/field.h"
#include "platform/db/fieldconversion.h"
#include "platform/db/tabledescriptor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <unordered_map>
#include <vector>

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

// The columns of a result's current row.
class RowReader
{
public:
    virtual ~RowReader() = default;

    virtual bool isNull(int column) const = 0;
    // True when the column holds text (raw() then reads a QString).
    virtual bool isText(int column) const = 0;
    // Column converted to a field type (null stays an invalid QVariant).
    virtual QVariant value(int column, FieldType type) const = 0;
    // Column as stored: qlonglong, double, QString, QByteArray or invalid.
    virtual QVariant raw(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
};

// Rows of a run kept after its statement has ended, read in any order.
class HeldRows : public RowReader
{
public:
    virtual int count() const = 0;
    virtual void seek(int row) = 0; // 0 .. count() - 1
};

// One prepared statement of a store's kind. Statement (below) is the scoped
// handle callers use; stores hand these out and cache them by text.
class PreparedStatement : public RowReader
{
public:

    virtual void clearBindings() = 0;
    virtual void bind(int index, const QVariant &value) = 0; // 1-based
    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual bool sorted() const = 0;
    virtual int columnCount() const = 0;
    // Ends the run and hands over the rows after the current one, where the
    // store holds the whole result in memory already (a server's); null
    // where rows come from the store one step at a time.
    virtual std::unique_ptr<HeldRows> holdRest() { return nullptr; }
    // Rows the last run inserted, changed or deleted.
    virtual int changes() const = 0;
    // Row identity given to the row the last run inserted.
    virtual qint64 insertedRowid() const = 0;
    // Called when a cached statement is taken up again for a new run.
    virtual void startRun() {}
};

// The store of one security location, opened with a session password. Two
// kinds exist: one SQLCipher file per security directory (the embedded
// default) and a PostgreSQL database named by a "postgresql://" URI. Both
// give every table a hidden row identity named rowid, so the SQL of the
// layers above is the same on either; what differs lives in the kinds.
// The store owns the connection, a cache of prepared statements and the
// transaction stack shared by every table and statement of its database.
// Like every Qt object of the engine, a store is used from one thread only.
class Store
{
public:
    static constexpr const char *FileName = "ostrel.db";

    // True when location names a server ("postgresql://" or "postgres://").
    static bool isServerLocation(const QString &location);
    // The location as messages show it: a URI without any password in it,
    // a directory with the platform's separators.
    static QString displayName(const QString &location);
    // True when a store is there to open: a non-empty store file, or a
    // server database reachable with one of passwords holding the tables.
    static bool exists(const QString &location, const QStringList &passwords);
    // Opens the existing store of location, trying each password (the
    // file's key, or the server connection's password). Throws
    // EDBEngineError CannotOpenStore naming the location when it is
    // missing, empty, damaged, foreign or closed to every password.
    static std::unique_ptr<Store> open(const QString &location, const QStringList &passwords);
    // Creates a new, empty store with password. A file must not exist or be
    // empty; a server database must exist (its owner creates it).
    static std::unique_ptr<Store> create(const QString &location, const QString &password);
    virtual ~Store();

    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    QString directory() const { return m_directory; }
    static QString filePath(const QString &directory);

    // Layout of the table whose name matches name without regard to case.
    // Throws NotFound when there is none.
    const TableSchema &schema(const QString &name);
    // A table once found is remembered until forgetSchemas() (tables are
    // added by setup, never dropped under a running program).
    bool hasTable(const QString &name);
    void forgetSchemas()
    {
        m_schemas.clear();
        m_knownTables.clear();
    }

    // Transactions. begin(true) takes the write lock now (waiting on the
    // busy timeout). begin(false) defers it: nothing is sent until the
    // first statement runs, and that statement then takes the write lock at
    // once, so a question asked before any statement holds no lock, and a
    // read followed by a write can never deadlock with another writer.
    // Writers of one store take turns on either kind, so identifiers
    // computed inside a write transaction never collide. Nested levels
    // become savepoints.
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
    // Sends what an open write level left for its first statement (a
    // server sends BEGIN and the lock with it), so that the write lock is
    // held from now on: a host's own transaction holds it from its start.
    virtual void takeWriteLock() {}
    int depth() const { return int(m_levels.size()); }
    // Sends the BEGIN/SAVEPOINTs of deferred levels; statements call it.
    void enterPendingTransaction();

    // A read transaction for a run of reads (see ReadTransaction): true
    // when one was opened and endRead() must close it.
    virtual bool beginRead() = 0;
    virtual void endRead() noexcept = 0;

    // Runs SQL without results (DDL). Throws on failure.
    virtual void exec(const QString &sql) = 0;

    // Statement cache: prepared statements keyed by their text.
    // A statement of the same text still in use (nested) gets a new one
    // of its own, not cached.
    PreparedStatement *acquire(const QString &sql, bool *cached);
    void release(PreparedStatement *stmt, bool cached);

    // A mark that changes whenever the stored data may have changed: any
    // write through a store of this process, or a commit by another process
    // or workstation. Cursors keep rows they read ahead only while the mark
    // stays the same.
    struct Generation {
        quint64 writes = 0;
        QByteArray header;
        bool operator==(const Generation &o) const { return writes == o.writes && header == o.header; }
        bool operator!=(const Generation &o) const { return !(*this == o); }
    };
    Generation generation() const;
    // As generation(), but when `known` was confirmed less than maxAgeMs
    // (> 0) ago and this process wrote nothing since, returns it without
    // asking the store.
    Generation generationWithin(const Generation &known, int maxAgeMs) const;
    static void noteWrite();

    // Checks every page and index of the store. Throws EDBEngineError
    // CannotOpenStore naming the location, with the findings as detail,
    // when any is damaged. Changes nothing.
    virtual void checkIntegrity() = 0;

    // Changes the store's password (the store must be open with the old one).
    // On a file this rewrites every page, so it is worth doing once per
    // rebuild: passwordChanges() counts the changes made through any store
    // of this process (GUI thread only), for the checks of that.
    void changePassword(const QString &password);
    static quint64 passwordChanges();
    // Gives back the room of deleted rows, after a rebuild.
    virtual void compact() = 0;

    // Layout. createLayout makes the table with its key and indexes: the
    // primary key as a unique index; keyless tables (the rights tables) get
    // non-unique lookup indexes on their first two fields; and the lookup
    // indexes the descriptor declares. restructureLayout moves the table's
    // rows into a new layout, keeping every shared column's values (cut
    // only when longer than the new size) and the rows' order.
    // REQUIRE: a write transaction.
    virtual void createLayout(const QString &name, const TableDescriptor &descriptor) = 0;
    virtual void restructureLayout(const QString &name, const TableDescriptor &descriptor) = 0;
    virtual bool hasIndex(const QString &name) = 0;
    void createLookupIndex(const QString &table, const QStringList &fields);
    static QString lookupIndexName(const QString &table, const QStringList &fields);

    // "column equals the next parameter, case folded as QString does".
    virtual QString noCaseEquals(const QString &quotedColumn) const = 0;
    // What follows a term of ORDER BY so that empty values sort first, as
    // they do in the file store ("" there, NULLS FIRST/LAST on a server).
    virtual QString nullsFirst(bool descending) const = 0;

    // Rows a cursor walking a table reads ahead: the rows first() reads,
    // the batch next() reads after them, the factor (a power of two, as a
    // shift) each later batch grows by, and the most any batch reads; and
    // how old (in ms) a confirmed mark may be when it decides that a walk
    // has ended (0: ask the store each time).
    struct ReadAhead {
        int atFirst;
        int firstBatch;
        int growthShift;
        int maxBatch;
        int endCheckAgeMs;
    };
    virtual ReadAhead readAhead() const = 0;
    // True when an INSERT or UPDATE can return the row it wrote (RETURNING):
    // a post then needs no statement to read the stored row again.
    virtual bool returnsWrittenRows() const { return false; }

    // Key bytes of a session password: one byte per character U+0000..U+00FF.
    static QByteArray keyBytes(const QString &password);
    static void checkPasswordLength(const QString &password);

protected:
    explicit Store(const QString &directory);
    // The kind's change of password, for changePassword().
    virtual void rekey(const QString &password) = 0;
    virtual bool findTable(const QString &name) = 0;
    // The indexes of a table as the store lists them.
    virtual QStringList indexNames(const QString &table) = 0;
    // The column list of an index on fields, in the order cursors walk it.
    virtual QString indexColumns(const QStringList &fields, bool unique) const;
    // The table's key and lookup indexes (see createLayout), for the kinds'
    // createLayout once the table is there.
    void createIndexes(const QString &name, const TableDescriptor &descriptor);
    // Drops every index of a table (its key and lookup indexes), so that a
    // restructure can rebuild them under the same names.
    void dropIndexes(const QString &table);
    // A new prepared statement of the store's kind; throws on bad SQL.
    virtual std::unique_ptr<PreparedStatement> prepare(const QString &sql) = 0;
    // Frees every cached statement; a kind's destructor calls it before it
    // closes its connection.
    void dropStatements()
    {
        m_cachedByStatement.clear();
        m_statements.clear();
    }
    virtual void loadSchema(const QString &name, TableSchema *schema) = 0;
    // The store's own mark of a commit by anyone (see generation()).
    virtual QByteArray commitMark() const = 0;
    // Sends one transaction command; throws on failure.
    virtual void control(const QByteArray &sql) = 0;
    // The command that opens a write transaction at level 0, and the one
    // that commits it; throws on failure.
    virtual void beginWrite() = 0;
    virtual void commitWrite() { control("COMMIT"); }
    // An inner level's release may wait for the next transaction command.
    // Worth it where every command is a round trip; on a file a savepoint
    // left open would journal the outer level's writes a second time.
    virtual bool defersRelease() const { return false; }
    // True while the connection has a transaction open.
    virtual bool transactionOpen() const = 0;
    // Rows changed through this connection since it opened (a count that
    // only grows; the same count means nothing was written in between).
    virtual qint64 totalChanges() const = 0;
    bool levelsIssued() const { return !m_levels.empty() && m_levels.front().issued; }
    void dropLevels() { m_levels.clear(); }

private:
    struct Level {
        bool issued;
        bool immediate;
    };
    QString m_directory;
    QHash<QString, TableSchema> m_schemas; // by lower-case name
    QSet<QString> m_knownTables;           // lower-case names found
    struct CachedStatement {
        std::unique_ptr<PreparedStatement> stmt;
        bool inUse = false;
    };
    std::unordered_map<QString, CachedStatement> m_statements;
    // The cache's entries by statement, for release() (one look-up, however
    // many statements the cache holds).
    std::unordered_map<const PreparedStatement *, CachedStatement *> m_cachedByStatement;
    std::vector<Level> m_levels;
    // Releases of committed inner levels not sent yet (see defersRelease):
    // they travel with the next transaction command, and a commit of the
    // whole transaction releases them by itself.
    QByteArray m_pendingReleases;
    qint64 m_changesAtBegin = 0; // totalChanges() when the outer level was sent
    mutable QElapsedTimer m_clock;
    mutable qint64 m_checkedAt = -1000000;
    mutable int m_callsSinceClock = 0;
    mutable Generation m_lastChecked;
};

// Scoped use of one prepared statement: binds, steps, reads columns and
// resets the statement when it goes out of scope, so no statement keeps a
// lock between engine calls.
class Statement
{
public:
    Statement(Store &store, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds values to ?1.. in order, after clearing the previous run.
    void bindAll(const QVariantList &values);
    void bind(int index, const QVariant &value) { m_stmt->bind(index, value); } // 1-based
    int parameterCount() const { return m_stmt->parameterCount(); }
    QString parameterName(int index) const { return m_stmt->parameterName(index); } // "" for "?"

    // Steps once; true when a row is available, false when done.
    bool step();
    void reset() { m_stmt->reset(); }
    // True when this run sorted its rows (no index served its ORDER BY).
    // Such a statement reads and sorts every matching row before the
    // first one comes back, whatever its LIMIT.
    bool sorted() const { return m_stmt->sorted(); }

    int columnCount() const { return m_stmt->columnCount(); }
    // The current row, as RowReader describes its columns.
    const RowReader &row() const { return *m_stmt; }
    bool isNull(int column) const { return m_stmt->isNull(column); }
    QVariant value(int column, FieldType type) const { return m_stmt->value(column, type); }
    QVariant raw(int column) const { return m_stmt->raw(column); }
    qint64 int64(int column) const { return m_stmt->int64(column); }
    std::unique_ptr<HeldRows> holdRest() { return m_stmt->holdRest(); }
    int changes() const { return m_stmt->changes(); }
    qint64 insertedRowid() const { return m_stmt->insertedRowid(); }

private:
    Store &m_store;
    PreparedStatement *m_stmt;
    bool m_cached;
};

// Names as the store's SQL writes them.
QString quoteIdentifier(const QString &name);
// The field's column type as its declaration reads ("TEXT(20)", "DATE", ...)
// and back.
QString declaredType(const FieldDescriptor &field);
FieldType typeFromDeclaration(const QString &declared, int *size);
// "cannot open the security store in <location>: why".
QString cannotOpenStore(const QString &location, const QString &why);

} // namespace odb

#endif
