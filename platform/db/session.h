#ifndef OSTREL_DB_SESSION_H
#define OSTREL_DB_SESSION_H

#include <QString>
#include <QStringList>
#include <functional>

namespace odb {

class Database;

/// The one engine session of the process: the table passwords that opening a
/// store tries, and the aliases (names of connected databases).
class Session
{
public:
    /// The session of this process.
    static Session &instance();

    /// Adding a password already held, or removing one not held, is not an error.
    /// A password the store cannot hold is refused: longer than
    /// MaxPasswordLength (EDBEngineError PasswordTooLong) or with a character
    /// beyond U+00FF (InvalidRequest). An empty password never opens a store.
    void addPassword(const QString &password);
    /// Withdraws a password; not an error when it is not held.
    void removePassword(const QString &password);
    /// The passwords held, in the order they were added.
    QStringList passwords() const { return m_passwords; }
    /// A server store takes the table password as the connection's
    /// password. The session may hold it in a stored form; the mapping turns
    /// such a form back into the password the server knows (identity when
    /// none is set).
    using PasswordMapping = std::function<QString(const QString &)>;
    /// Sets how a held password becomes a server's password.
    void setServerPasswordMapping(PasswordMapping mapping) { m_serverPassword = std::move(mapping); }
    /// The server's password for a held password (through the mapping).
    QString serverPassword(const QString &password) const
    {
        return m_serverPassword ? m_serverPassword(password) : password;
    }

    /// Whether a connected database is registered under name (exact).
    bool isAlias(const QString &name) const;
    /// Disconnects and forgets the database of that name; not an error if none.
    void deleteAlias(const QString &name);
    /// The database registered under name (exact), or nullptr.
    Database *findDatabase(const QString &name) const;

private:
    friend class Database;
    void registerDatabase(Database *database);
    void unregisterDatabase(Database *database);

    QStringList m_passwords;
    PasswordMapping m_serverPassword;
    QList<Database *> m_databases;
};

} // namespace odb

#endif
