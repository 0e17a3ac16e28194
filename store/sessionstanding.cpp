/*
 * Decides whether a session may go on by asking in turn about its own row, its account's row in
 * Users and the account's lockout. The first obstacle found is the verdict, and a default Verdict
 * means none was.
 */
#include "store/sessionstanding.h"

#include "platform/db/field.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/securityclock.h"
#include "store/sessionregistry.h"

namespace SessionStanding {

namespace {

    const QString Superuser = QStringLiteral("master");

    Verdict endedVerdict(const SessionRegistry::Session &s)
    {
        if (s.endReason == SessionRegistry::PasswordResetReason())
            return {Standing::EndedByPasswordReset, s.note};
        if (s.endReason == SessionRegistry::StaleReason())
            return {Standing::EndedAsStale, s.note};
        // Any other stored reason ends up here too, logoff and exit included.
        return {Standing::EndedByAdministrator, s.note};
    }

} // namespace

Verdict Check(odb::Store &store, int sessionId, int userId, const QString &userName)
{
    const SessionRegistry::Session session = SessionRegistry::Find(store, sessionId);
    // Comes before the superuser's exemption, so an ended session stops that account as well. A
    // session with no row (id 0) goes on to the account checks.
    if (session.id && !session.isOpen())
        return endedVerdict(session);
    if (userName == Superuser)
        return {};
    odb::Statement st(store, QStringLiteral("SELECT USER_ACTIVE, USER_EXPIRE, EXPIRATION_DATE, USER_NAME"
                                            " FROM Users WHERE USER_ID = ?1"));
    st.bindAll({userId});
    if (!st.step())
        return {Standing::Deleted, QString()};
    if (!st.value(0, odb::FieldType::Boolean).toBool())
        return {Standing::Deactivated, QString()};
    const QDate expires = st.value(2, odb::FieldType::Date).toDate();
    // The expiry date itself is already refused, and an account set to expire without a valid date
    // counts as expired.
    if (st.value(1, odb::FieldType::Boolean).toBool() && (!expires.isValid() || SecurityClock::today() >= expires))
        return {Standing::Expired, QString()};
    if (AccountState::IsLocked(store, userName))
        return {Standing::Locked, QString()};
    return {};
}

} // namespace SessionStanding
