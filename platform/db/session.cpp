/*
 * Holds the process-wide password list and the registry that finds databases by name. Databases
 * are kept as plain pointers and never deleted here, so each has to be unregistered before it is
 * destroyed, or a later lookup would follow a dead pointer.
 */
#include "platform/db/session.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"

namespace odb {

Session &Session::instance()
{
    static Session session;
    return session;
}

// A password the store could never hold is refused here, where it is given,
// rather than silently never opening anything.
void Session::addPassword(const QString &password)
{
    Store::checkPasswordLength(password);
    if (!m_passwords.contains(password))
        m_passwords.append(password);
}

void Session::removePassword(const QString &password)
{
    m_passwords.removeAll(password);
}

bool Session::isAlias(const QString &name) const
{
    return findDatabase(name) != nullptr;
}

void Session::deleteAlias(const QString &name)
{
    // An unknown name is skipped; for a known one only close() is called, and the object stays
    // with its owner.
    Database *database = findDatabase(name);
    if (database)
        database->close();
}

Database *Session::findDatabase(const QString &name) const
{
    // The comparison respects case, and the first one registered wins if two share a name.
    for (Database *database : m_databases) {
        if (database->databaseName() == name)
            return database;
    }
    return nullptr;
}

void Session::registerDatabase(Database *database)
{
    if (!m_databases.contains(database))
        m_databases.append(database);
}

void Session::unregisterDatabase(Database *database)
{
    m_databases.removeAll(database);
}

} // namespace odb
