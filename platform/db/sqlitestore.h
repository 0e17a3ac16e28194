#ifndef OSTREL_DB_SQLITESTORE_H
#define OSTREL_DB_SQLITESTORE_H

#include "platform/db/store.h"

struct sqlite3;

namespace odb {

// The embedded store: one SQLCipher file per security directory, keyed with
// the session password. Its connection is opened without SQLite's per-call
// mutex (one thread only).
class SqliteStore final : public Store
{
public:
    static std::unique_ptr<Store> open(const QString &directory, const QStringList &passwords);
    static std::unique_ptr<Store> create(const QString &directory, const QString &password);
    ~SqliteStore() override;

    sqlite3 *handle() const { return m_db; }
    // Raises the EDBEngineError matching a failure of the handle.
    [[noreturn]] void fail(int rc, const QString &what) const;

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
    QString nullsFirst(bool) const override { return QString(); }
    // A short walk reads little; a long one keeps a bounded buffer.
    ReadAhead readAhead() const override { return {1, 8, 2, 4096, 0}; }

protected:
    bool findTable(const QString &name) override;
    QStringList indexNames(const QString &table) override;
    std::unique_ptr<PreparedStatement> prepare(const QString &sql) override;
    void loadSchema(const QString &name, TableSchema *schema) override;
    QByteArray commitMark() const override;
    void control(const QByteArray &sql) override;
    void beginWrite() override;
    bool transactionOpen() const override;
    qint64 totalChanges() const override;

private:
    SqliteStore(sqlite3 *db, const QString &directory);
    void configure();

    class SqliteStatement;
    sqlite3 *m_db;
};

} // namespace odb

#endif
