/*
 * Keeps a row for a marked account in the password-change table, using SQL on the caller's
 * connection. Require inserts the row, IsRequired looks for it and Clear deletes it. The last two
 * test for the table first, while Require lets its absence fail.
 */
#include "store/forcedpasswordchange.h"

#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/securitytables.h"

namespace ForcedPasswordChange {

namespace {

    QString sql(const char *text)
    {
        // arg() replaces every %1, so Require's text can name the table twice.
        return QString::fromLatin1(text).arg(SecurityTables::pwdChangeTable());
    }

    bool hasTable(odb::Store &store) { return store.hasTable(SecurityTables::pwdChangeTable()); }

} // namespace

void Require(odb::Store &store, int userId)
{
    // A second mark of one account is a no-op, not an error (in the SQL
    // both kinds of store read).
    odb::Statement st(store, sql("INSERT INTO %1 (USER_ID, SINCE) SELECT CAST(?1 AS INTEGER), ?2"
                                 " WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE USER_ID = ?1)"));
    st.bindAll({ userId, SecurityClock::toText(SecurityClock::now()) });
    st.step();
}

bool IsRequired(odb::Store &store, int userId)
{
    if (!hasTable(store))
        return false;
    odb::Statement st(store, sql("SELECT 1 FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
    // The row's existence is the whole answer; SINCE is not read.
    return st.step();
}

void Clear(odb::Store &store, int userId)
{
    if (!hasTable(store))
        return;
    odb::Statement st(store, sql("DELETE FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
    st.step();
}

} // namespace ForcedPasswordChange
