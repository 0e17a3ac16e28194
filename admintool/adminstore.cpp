/*
 * Opens the security store of one directory for the tool and keeps the scrambled table password in
 * the shared session from construction to destruction. The constructor must open a table to find
 * out whether the store and password are good, so a wrong one shows up there and not in a later
 * command.
 */
#include "admintool/adminstore.h"
#include "store/serverpassword.h"

#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/securitytables.h"

TAdminStore::TAdminStore(const QString &dir, const QString &tablePassword)
    : m_scrambled(Scrambler::Scramble(tablePassword)),
      m_database(std::make_unique<odb::Database>())
{
    // The session holds the scrambled form only, as the component does.
    ServerPassword::Install();
    odb::Session::instance().addPassword(m_scrambled);
    m_database->setDatabaseName(databaseName());
    m_database->setDriverName(QStringLiteral("STANDARD"));
    m_database->setParams({QStringLiteral("PATH=") + dir});
    m_database->open();
    try {
        // Connecting never touches the file; the first table does.
        odb::Table probe;
        probe.setDatabaseName(databaseName());
        probe.setTableName(QStringLiteral("users.DB"));
        probe.open();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so this path closes
        // the database and takes the password back itself.
        m_database->close();
        odb::Session::instance().removePassword(m_scrambled);
        throw;
    }
}

TAdminStore::~TAdminStore()
{
    try {
        m_database->close();
        m_database.reset();
    } catch (...) {
        // Closing releases statements only; nothing is lost.
    }
    odb::Session::instance().removePassword(m_scrambled);
}

void TAdminStore::ensureSecurityTables()
{
    SecurityTables::Ensure(*m_database, m_scrambled);
    PasswordVault::Convert(m_database->store());
}
