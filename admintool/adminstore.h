#ifndef OSTREL_ADMINTOOL_ADMINSTORE_H
#define OSTREL_ADMINTOOL_ADMINSTORE_H

#include <QString>
#include <memory>

namespace odb {
class Database;
}

// The security store of one directory, opened for the administration
// tool: a named database of its own and the scrambled table password in
// the engine's session for as long as the object lives.
class TAdminStore
{
public:
    static constexpr const char *DatabaseName = "dbOstrelAdmin";

    // Opens the store of dir. Throws EDBEngineError (naming the directory)
    // when no store is there or the password does not open it.
    TAdminStore(const QString &dir, const QString &tablePassword);
    ~TAdminStore();

    QString databaseName() const { return QLatin1String(DatabaseName); }
    // Gives a store made before the account-security tables (audit trail,
    // failed attempts, forced password changes) the ones it lacks, as the
    // component's first open does; no row of any table changes. Commands
    // that write those tables call it; the others leave the store as is.
    void ensureSecurityTables();
    odb::Database *database() const { return m_database.get(); }

private:
    QString m_scrambled;
    std::unique_ptr<odb::Database> m_database;
};

#endif
