/*
 * Checks a login in steps that share m_key, m_stored and m_found: find() loads a hash, verify()
 * tests the typed password against it, and accepted() moves the users table by the same key.
 * find() must run first, since the other two use what it left.
 */
#include "store/storepasswordcheck.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/audittrail.h"
#include "store/passwordvault.h"
#include "store/tabledefs.h"

namespace {

const QString Superuser = QStringLiteral("master");

} // namespace

bool StorePasswordCheck::find(const QString &name)
{
    odb::Store &store = m_users.database()->store();
    m_key = name.left(TableDefs::UserNameSize);
    odb::Statement st(store,
        QStringLiteral("SELECT USER_NAME, USER_PWD FROM users WHERE USER_NAME = ?1 OR USER_NAME = ?2"));
    st.bindAll({ m_key, Superuser });
    m_found = false;
    m_stored.clear();
    while (st.step()) {
        const bool own = st.raw(0).toString() == m_key;
        // The rows may come in either order: the name's own row replaces the superuser's, which is
        // taken only while the own row has not been seen.
        if (own || !m_found)
            m_stored = st.raw(1).toString();
        m_found = m_found || own;
    }
    return m_found;
}

bool StorePasswordCheck::verify(const QString &password)
{
    odb::Store &store = m_users.database()->store();
    const PasswordVault::Outcome outcome = PasswordVault::Check(store, m_stored, password);
    // Refused like a wrong password; the trail says why, so that an
    // administrator can set a new password for the account.
    if (outcome == PasswordVault::Outcome::Unreadable && m_found)
        AuditTrail::Record(store, AuditTrail::Kind::LoginFailed,
            QStringLiteral("stored password in an unreadable form"), m_key);
    // m_found is tested last, after the hash check has run, so an unknown name is refused even
    // when the typed password matches the superuser's hash.
    return outcome == PasswordVault::Outcome::Match && m_found;
}

void StorePasswordCheck::accepted() { m_users.findKey({ m_key }); }
