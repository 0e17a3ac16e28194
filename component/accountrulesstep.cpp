#include "component/accountrulesstep.h"

#include "component/user.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/audittrail.h"
#include "store/forcedpasswordchange.h"
#include "store/securityclock.h"
#include "texts/catalog.h"

namespace {

const QString Superuser = QStringLiteral("master");

void recordRefusal(odb::Store &store, const TUser &user, const QString &reason)
{
    AuditTrail::Record(store, AuditTrail::Kind::LoginFailed, reason, user.UserName);
}

void tellRefused(const TUser &user)
{
    dialogs().messageBox(MessageKind::Warning, Catalog::format(40108, user.UserName), MbOk);
}

} // namespace

TAccountRulesStep::TAccountRulesStep(odb::Table &users, odb::Table &profiles, Hooks hooks)
    : m_users(users), m_profiles(profiles), m_hooks(std::move(hooks))
{
}

LoginVerdict TAccountRulesStep::check(TUser &user)
{
    if (user.UserName == Superuser)
        return LoginVerdict::Passed;
    odb::Store &store = m_users.database()->store();
    if (!user.UserActive) {
        recordRefusal(store, user, QStringLiteral("inactive"));
        tellRefused(user);
        return LoginVerdict::Refused;
    }
    const QDate today = SecurityClock::today();
    const QDate expires = user.ExpirationDate;
    if (user.UserExpire && (!expires.isValid() || today >= expires)) {
        // The deactivation and its event are stored together or not at all.
        store.write([&] {
            deactivate(user);
            recordRefusal(store, user, QStringLiteral("expired"));
        });
        user.UserActive = false;
        tellRefused(user);
        return LoginVerdict::Refused;
    }
    if (passwordChangeDue(user) && !m_hooks.changePassword())
        return LoginVerdict::Refused;
    return LoginVerdict::Passed;
}

// Due at once for an account marked to change the password someone else
// chose for it, whatever its profile. Otherwise due on the day the
// profile's interval since the last change is reached; an empty last
// change is the earliest date, so the change is due at once.
bool TAccountRulesStep::passwordChangeDue(const TUser &user)
{
    if (ForcedPasswordChange::IsRequired(m_users.database()->store(), user.UserId))
        return true;
    if (!m_hooks.locateProfile(user.ProfileId))
        return false;
    if (!m_profiles.fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->asBoolean())
        return false;
    const int interval = m_profiles.fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->asInteger();
    const QDate last = user.LastPwdChange;
    return !last.isValid() || SecurityClock::today() >= last.addDays(interval);
}

// The users table is on the account's row.
void TAccountRulesStep::deactivate(TUser &user)
{
    AuditTrail::Quiet quiet; // recorded as the login's failure
    m_users.edit();
    try {
        m_users.fieldByName(QStringLiteral("USER_ACTIVE"))->setAsBoolean(false);
        m_users.post();
        user.UserActive = false; // the record says what the row says now
    } catch (...) {
        // Leave no pending edit behind; the engine's error goes on.
        if (m_users.state() != odb::Table::State::Browse)
            m_users.cancel();
        throw;
    }
}
