// TOstrel: lockout, the audit trail of the login and the password change,
// warnings before expiry, the remembered user name and the idle lock's
// settings.
#include "component/ostrel.h"

#include "component/credentialstep.h"
#include "component/idlelock.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "store/storepasswordcheck.h"
#include "store/unknownname.h"
#include "texts/catalog.h"

#include <QSettings>
#include <QTimer>

namespace {

const QString Superuser = QStringLiteral("master");
const QString RememberedKey = QStringLiteral("Ostrel/%1/LastUserName");

int checkedCount(int value, const char *property, const QString &component)
{
    if (value < 0)
        throw EOstrelError(QStringLiteral("%1 of %2 must be 0 or more, not %3")
                               .arg(QLatin1String(property), component)
                               .arg(value));
    return value;
}

} // namespace

void TOstrel::SetLockoutThreshold(int value)
{
    setHostValue(SitePolicy::LockoutThreshold, checkedCount(value, "LockoutThreshold", objectName()));
}

void TOstrel::SetLockoutWindowMinutes(int value)
{
    setHostValue(SitePolicy::LockoutWindowMinutes, checkedCount(value, "LockoutWindowMinutes", objectName()));
}

void TOstrel::SetLockoutMinutes(int value)
{
    setHostValue(SitePolicy::LockoutMinutes, checkedCount(value, "LockoutMinutes", objectName()));
}

void TOstrel::SetAuditRetentionDays(int value)
{
    setHostValue(SitePolicy::AuditRetentionDays, checkedCount(value, "AuditRetentionDays", objectName()));
}

void TOstrel::SetExpiryWarningDays(int value)
{
    setHostValue(SitePolicy::ExpiryWarningDays, checkedCount(value, "ExpiryWarningDays", objectName()));
}

void TOstrel::SetIdleLockMinutes(int value)
{
    setHostValue(SitePolicy::IdleLockMinutes, checkedCount(value, "IdleLockMinutes", objectName()));
    updateIdleLock();
}

int TOstrel::hostValue(SitePolicy::Setting setting) const
{
    return m_hostPolicy.values[setting].value_or(SitePolicy().value(setting));
}

void TOstrel::setHostValue(SitePolicy::Setting setting, int value)
{
    m_hostPolicy.values[setting] = value;
}

SitePolicy TOstrel::EffectivePolicy() const
{
    return SitePolicyStore::Effective(m_sitePolicy, m_hostPolicy, false);
}

// The site's settings bind every workstation, so they are read again
// wherever they are applied; a store that cannot be read raises here, as
// the login that follows would. A weaker value of the host is told now,
// against the site's real values.
void TOstrel::readSitePolicy()
{
    m_sitePolicy = SitePolicyStore::Read(m_database->store());
    SitePolicyStore::Effective(m_sitePolicy, m_hostPolicy, true);
}

// A store made before the audit and failed-attempt tables gains them the
// first time the component opens it, and a store that still keeps its
// passwords scrambled has them hashed then, whole.
void TOstrel::ensureSecurityTables()
{
    SecurityTables::Ensure(*m_database, m_scrambledPassword);
    PasswordVault::Convert(m_database->store());
    // The digests of unknown names that earlier releases kept become
    // useless to a word list once their key is gone.
    UnknownName::ForgetOldKey(m_database->store());
}

void TOstrel::recordEvent(AuditTrail::Kind kind, const QString &detail, const QString &userName)
{
    AuditTrail::Record(m_database->store(), kind, detail, userName);
}

// After a successful login: a password change due within ExpiryWarningDays
// days is offered now, and an account that expires within them is told so.
// On the due day itself the login has forced the change already.
void TOstrel::warnBeforeExpiry()
{
    const int days = EffectivePolicy().expiryWarningDays;
    if (days <= 0 || m_user->UserName == Superuser)
        return;
    const QDate today = SecurityClock::today();
    if (locateProfile(m_user->ProfileId)
        && m_tblProfiles->fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->asBoolean()
        && m_user->LastPwdChange.isValid()) {
        const int interval =
            m_tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->asInteger();
        const qint64 left = today.daysTo(m_user->LastPwdChange.addDays(interval));
        if (left >= 1 && left <= days) {
            const MessageButton answer = dialogs().messageBox(MessageKind::Confirmation,
                Catalog::format(40160, QString::number(left)), MbYes | MbNo);
            if (answer == MbYes)
                ChangeUserPassword();
        }
    }
    if (m_user->UserExpire && m_user->ExpirationDate.isValid()) {
        const qint64 left = today.daysTo(m_user->ExpirationDate);
        if (left >= 1 && left <= days)
            dialogs().messageBox(MessageKind::Information,
                Catalog::format(40161, QString::number(left)), MbOk);
    }
}

QString TOstrel::rememberedName() const
{
    if (!m_rememberUserName)
        return QString();
    QSettings settings;
    return settings.value(RememberedKey.arg(objectName())).toString();
}

void TOstrel::rememberName(const QString &name) const
{
    if (!m_rememberUserName)
        return;
    // QSettings rewrites its whole file (two disk flushes) on every change;
    // the same user logging in again on the same workstation, the usual
    // case, changes nothing.
    QSettings settings;
    const QString key = RememberedKey.arg(objectName());
    const QVariant stored = settings.value(key);
    if (stored.isValid() && stored.toString() == name)
        return;
    settings.setValue(key, name);
}

// The watcher exists while the component is loaded in run mode and the
// setting asks for it: the site's idle lock, or the host's shorter one.
void TOstrel::updateIdleLock()
{
    const int minutes = EffectivePolicy().idleLockMinutes;
    if (m_mode != Mode::Run || !m_user || minutes == 0) {
        if (m_idleLock && m_idleLock->isLocked()) {
            // Asked from inside the lock (another user logging in there):
            // the watcher goes once the lock has returned.
            QTimer::singleShot(0, this, [this] { updateIdleLock(); });
            return;
        }
        m_idleLock.reset();
        return;
    }
    if (!m_idleLock)
        m_idleLock = std::make_unique<TIdleLock>(this);
    m_idleLock->SetMinutes(minutes);
}

// The idle lock's password goes through the same credential step as a
// login, so a wrong one is counted, delayed and recorded the same way.
bool TOstrel::checkIdlePassword(const QString &password)
{
    readSitePolicy();
    StorePasswordCheck passwords(*m_tblUsers);
    TCredentialStep step(m_database->store(), passwords, EffectivePolicy().lockout());
    const TCredentialStep::Result result =
        step.check(m_user->UserName, password, QStringLiteral(" (idle lock)"));
    if (result.verdict != LoginVerdict::Passed)
        return false;
    // Not a new login: only this attempt's own count is taken back.
    AccountState::Withdraw(m_database->store(), m_user->UserName, result.attempt);
    return true;
}
