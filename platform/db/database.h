#ifndef OSTREL_DB_DATABASE_H
#define OSTREL_DB_DATABASE_H

#include "platform/db/tabledescriptor.h"

#include <QObject>
#include <QStringList>
#include <QVector>
#include <memory>

namespace odb {

class Store;
class Table;

/// A named database: a connection to the store of one security directory,
/// given by the parameter "PATH=<dir>". Connecting is cheap and never fails on
/// a bad directory; the store file opens when the first table opens and an
/// unusable store is reported then, naming the directory.
class Database : public QObject
{
    Q_OBJECT
public:
    /// A database with no name, not connected.
    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    /// The alias under which the session knows this database.
    QString databaseName() const { return m_name; }
    /// REQUIRES: not connected.
    void setDatabaseName(const QString &name);
    /// The driver name ("STANDARD"); kept for the tools, not interpreted.
    QString driverName() const { return m_driver; }
    /// Sets the driver name.
    void setDriverName(const QString &driver) { m_driver = driver; }
    /// "NAME=value" entries; only PATH is read.
    QStringList params() const { return m_params; }
    /// Sets the parameters; REQUIRES: not connected.
    void setParams(const QStringList &params);
    /// The value of parameter name ("" when absent).
    QString param(const QString &name) const;

    /// Whether open() has registered the database.
    bool isConnected() const { return m_connected; }
    /// Registers the name as a session alias. Never touches the disk.
    void open();
    /// Closes every table bound to this database and the store file.
    void close();
    /// The location the PATH parameter names ("" when none): a directory,
    /// or a "postgresql://" URI of a server store.
    QString directory() const;

    /// Transactions on the store; nested calls become savepoints. A write
    /// transaction begins IMMEDIATE and waits on the busy timeout.
    void startTransaction();
    /// Commits the innermost level (releases its savepoint when nested).
    void commit();
    /// Rolls the innermost level back.
    void rollback();
    /// Whether a transaction is open on the store.
    bool inTransaction() const;

    /// Setup calls. createTable creates the store file when the directory has
    /// none, with descriptor.masterPassword as its key; an existing table is
    /// an EDBEngineError TableExists. restructureTable keeps fields and rows
    /// (every value byte for byte, cut only when longer than its new size),
    /// rebuilds the keys, sets the store's password to the descriptor's
    /// (the session must hold the old one) and compacts. An existing store is
    /// opened with the session's passwords or the descriptor's. A store needs
    /// a non-empty password (an empty key would leave the file unencrypted).
    /// A 0-byte file counts as no store and is replaced by a new one.
    void createTable(const TableDescriptor &descriptor);
    /// Rebuilds one table of the store as descriptor lays it out (see createTable()).
    void restructureTable(const TableDescriptor &descriptor);
    /// Gives a store made before a lookup index was declared the indexes of
    /// descriptor it lacks. An index only speeds searches, so a store that
    /// cannot take one now (read-only, locked away) is left as it is and
    /// this is no error; the next call tries again.
    void addMissingLookupIndexes(const TableDescriptor &descriptor);
    /// Creates the tables that are missing and restructures the others, all
    /// in one transaction, then rekeys once and compacts once. An existing
    /// store is checked first: a damaged one is refused (CannotOpenStore)
    /// and left exactly as it was. Every descriptor carries the same password.
    void rebuildTables(const QVector<TableDescriptor> &descriptors);

    /// True when the location holds a store (which may still refuse to open).
    bool hasStore() const;
    /// The open store, opening it on first use. Used by Table and Query.
    Store &store();
    /// Whether the store is open now.
    bool hasOpenStore() const;

private:
    friend class Table;
    void attachTable(Table *table);
    void detachTable(Table *table);
    Store &openStore(const QString &extraPassword);
    QStringList storePasswords(const QString &extraPassword) const;
    void checkNotOpen(const TableDescriptor &descriptor) const;
    void rebuild(Store &store, const QVector<TableDescriptor> &descriptors);
    static void inOneTransaction(Store &store, const QVector<TableDescriptor> &descriptors);

    QString m_name;
    QString m_driver;
    QStringList m_params;
    bool m_connected = false;
    std::unique_ptr<Store> m_store;
    QList<Table *> m_tables; ///< open tables bound to this database
};

} // namespace odb

#endif
