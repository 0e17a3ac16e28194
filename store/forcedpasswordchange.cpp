#include "store/forcedpasswordchange.h"

#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/securitytables.h"

namespace ForcedPasswordChange {

namespace {

    QString sql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::pwdChangeTable());
    }

    bool hasTable(odb::Store &store) { return store.hasTable(SecurityTables::pwdChangeTable()); }

} // namespace

void Require(odb::Store &store, int userId)
{
    // The key makes a second mark of one account a no-op, not an error.
    odb::Statement st(store, sql("INSERT OR IGNORE INTO %1 (USER_ID, SINCE) VALUES (?1, ?2)"));
    st.bindAll({ userId, SecurityClock::toText(SecurityClock::now()) });
    st.step();
}

bool IsRequired(odb::Store &store, int userId)
{
    if (!hasTable(store))
        return false;
    odb::Statement st(store, sql("SELECT 1 FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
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
