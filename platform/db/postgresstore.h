#ifndef OSTREL_DB_POSTGRESSTORE_H
#define OSTREL_DB_POSTGRESSTORE_H

#include "platform/db/changelistener.h"
#include "platform/db/store.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace odb {

// The server store: the tables of a security store in one PostgreSQL
// database (in the schema the connection's search path names first),
// reached with a "postgresql://" URI. The table password is the
// connection's password; the server's authentication protects the store
// where the file store's encryption would.
//
// Every table has a hidden identity column rowid, so the SQL above stays the
// file store's. Writers take turns on one advisory lock per schema, as the
// file's writers take turns on its write lock, and every write transaction
// advances a sequence that readers on any workstation see as the
// generation mark.
class PostgresStore final : public Store
{
public:
    static std::unique_ptr<Store> open(const QString &uri, const QStringList &passwords);
    static std::unique_ptr<Store> create(const QString &uri, const QString &password);
    // True when the database holds a store, or cannot be asked (open()
    // then reports why).
    static bool holdsStore(const QString &uri, const QStringList &passwords);
    // The URI as it may be shown: any password in it is left out.
    static QString displayName(const QString &uri);
    ~PostgresStore() override;

    PGconn *handle() const { return m_conn; }

    bool beginRead() override;
    void endRead() noexcept override;
    void exec(const QString &sql) override;
    void checkIntegrity() override;
    void rekey(const QString &password) override;
    void compact() override;
    void createLayout(const QString &name, const TableDescriptor &descriptor) override;
    void restructureLayout(const QString &name, const TableDescriptor &descriptor) override;
    bool hasIndex(const QString &name) override;
    QString noCaseEquals(const QString &quotedColumn) const override;
    void takeWriteLock() override;
    QString nullsFirst(bool descending) const override
    {
        return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    }
    // Every batch is a round trip to the server, which costs far more than
    // the rows it brings: first() already reads a few rows ahead, and the
    // batches that follow are larger and grow further.
    ReadAhead readAhead() const override { return {16, 1024, 2, 8192, 1}; }
    bool returnsWrittenRows() const override { return true; }
    // Commits are announced on a channel of the store's schema (NOTIFY, sent
    // with the COMMIT); the listener waits on a connection of its own.
    std::unique_ptr<ChangeListener> listenForChanges();
    // The write under way is not announced (see odb::announceQuietly()).
    void announceQuietly()
    {
        if (depth() == 1)
            m_quietCommit = true;
    }

protected:
    bool defersRelease() const override { return true; }
    bool findTable(const QString &name) override;
    QStringList indexNames(const QString &table) override;
    QString indexColumns(const QStringList &fields, bool unique) const override;
    std::unique_ptr<PreparedStatement> prepare(const QString &sql) override;
    void loadSchema(const QString &name, TableSchema *schema) override;
    QByteArray commitMark() const override;
    void control(const QByteArray &sql) override;
    void beginWrite() override;
    void commitWrite() override;
    bool transactionOpen() const override;
    qint64 totalChanges() const override { return m_totalChanges; }

private:
    class PostgresStatement;
    friend class PostgresStatement;
    PostgresStore(PGconn *conn, const QString &uri);
    void configure();
    // Reconnects a connection the server dropped, when no transaction of
    // ours was open on it; throws ConnectionLost when it cannot.
    void ensureConnected();
    // Raises the EDBEngineError matching a failed result (or a lost
    // connection when result is null).
    [[noreturn]] void fail(const PGresult *result, const QString &what) const;
    // Runs a command without parameters; throws on failure.
    void run(const QByteArray &sql);
    // Sends a write transaction's BEGIN and the writers' lock, when they
    // still wait for a statement to travel with; throws on failure.
    void sendBegin();
    // Runs a prepared statement after the BEGIN and the lock, in one round
    // trip; throws when the transaction could not begin.
    PGresult *execBegun(const QByteArray &name, int count, const char *const *values, const int *lengths);

    PGconn *m_conn;
    qint64 m_totalChanges = 0; // rows written through this connection, DDL counting one
    int m_epoch = 0; // advances with each reconnection: statements prepare anew
    int m_nextName = 0;
    bool m_beginPending = false; // a write transaction begun, not sent yet
    qint64 m_changesAtWriteBegin = 0; // m_totalChanges when the write began
    bool m_needsReset = false;   // left unusable: the next operation reconnects
    QString m_foldCollation;
    QByteArray m_channel; // the quoted channel name of the store's schema
    bool m_quietCommit = false; // the write under way is announced as quiet
};

} // namespace odb

#endif
