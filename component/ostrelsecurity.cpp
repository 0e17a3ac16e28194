// TOstrel: lockout, the audit trail of the login and the password change,
// warnings before expiry, the remembered user name and the idle lock's
// settings.
#include "component/ostrel.h"

#include "component/idlelock.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QSettings>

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
    m_lockout.threshold = checkedCount(value, "LockoutThreshold", objectName());
}

void TOstrel::SetLockoutWindowMinutes(int value)
{
    m_lockout.windowMinutes = checkedCount(value, "LockoutWindowMinutes", objectName());
}

void TOstrel::SetLockoutMinutes(int value)
{
    m_lockout.lockMinutes = checkedCount(value, "LockoutMinutes", objectName());
}

void TOstrel::SetAuditRetentionDays(int value)
{
    m_auditRetentionDays = checkedCount(value, "AuditRetentionDays", objectName());
}

void TOstrel::SetExpiryWarningDays(int value)
{
    m_expiryWarningDays = checkedCount(value, "ExpiryWarningDays", objectName());
}

void TOstrel::SetIdleLockMinutes(int value)
{
    m_idleLockMinutes = checkedCount(value, "IdleLockMinutes", objectName());
    updateIdleLock();
}

// A store made before the audit and failed-attempt tables gains them the
// first time the component opens it.
void TOstrel::ensureSecurityTables()
{
    SecurityTables::Ensure(*m_database, m_scrambledPassword);
}

// Every name is checked the same way, known or not, so the time taken tells
// nothing about which names exist or are locked.
bool TOstrel::attemptLocked(const QString &name)
{
    const bool locked = AccountState::IsLocked(m_database->store(), name);
    return locked && name != Superuser;
}

// One failed attempt: the failure counted, the event recorded and, when it
// locks the name, that too, all in one transaction. The superuser is never
// locked; it waits instead, longer after each failure.
void TOstrel::recordFailedAttempt(const QString &name, const QString &reason, AuditTrail::Kind kind)
{
    odb::Store &store = m_database->store();
    const bool superuser = name == Superuser;
    AccountState::Failure failure;
    store.write([&] {
        failure = AccountState::RecordFailure(store, name, m_lockout, superuser);
        AuditTrail::Record(store, kind, reason, name);
        if (failure.lockedNow)
            AuditTrail::Record(store, AuditTrail::Kind::AccountLocked,
                QStringLiteral("%1 failures").arg(failure.failures), name);
    });
    if (superuser)
        SecurityClock::sleep(AccountState::ProgressiveDelayMs(failure.failures));
}

void TOstrel::recordEvent(AuditTrail::Kind kind, const QString &detail, const QString &userName)
{
    AuditTrail::Record(m_database->store(), kind, detail, userName);
}

// The user record holds the user who has just logged in.
void TOstrel::recordLogin()
{
    const QString name = m_user->UserName;
    odb::Store &store = m_database->store();
    store.write([&] {
        AccountState::RecordSuccess(store, name, AuditTrail::workstation());
        AuditTrail::Record(store, AuditTrail::Kind::LoginSucceeded, QString(), name);
    });
    AuditTrail::setActor(name);
    rememberName(name);
}

// After a successful login: a password change due within ExpiryWarningDays
// days is offered now, and an account that expires within them is told so.
// On the due day itself the login has forced the change already.
void TOstrel::warnBeforeExpiry()
{
    const int days = m_expiryWarningDays;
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
// setting asks for it.
void TOstrel::updateIdleLock()
{
    if (m_mode != Mode::Run || !m_user || m_idleLockMinutes == 0) {
        m_idleLock.reset();
        return;
    }
    if (!m_idleLock)
        m_idleLock = std::make_unique<TIdleLock>(this);
    m_idleLock->SetMinutes(m_idleLockMinutes);
}

bool TOstrel::checkIdlePassword(const QString &password)
{
    const QString name = m_user->UserName;
    const bool found = m_tblUsers->findKey({name});
    const QString stored =
        found ? m_tblUsers->fieldByName(QStringLiteral("USER_PWD"))->asString() : QString();
    const bool locked = attemptLocked(name);
    if (found && !locked && Scrambler::Unscramble(stored) == password)
        return true;
    recordFailedAttempt(name,
        !found ? QStringLiteral("unknown name (idle lock)")
               : locked ? QStringLiteral("locked (idle lock)")
                        : QStringLiteral("wrong password (idle lock)"));
    return false;
}
