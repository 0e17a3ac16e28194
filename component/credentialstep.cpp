#include "component/credentialstep.h"

#include "platform/db/changelistener.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/authenticator.h"
#include "store/securityclock.h"
#include "store/unknownname.h"

namespace {

const QString Superuser = QStringLiteral("master");

} // namespace

TCredentialStep::TCredentialStep(odb::Store &store, Authenticator &authenticator,
    const LockoutPolicy &policy)
    : m_store(store), m_authenticator(authenticator), m_policy(policy)
{
}

TCredentialStep::Result TCredentialStep::check(const QString &name, const QString &password,
    const QString &context)
{
    Result result;
    result.known = m_authenticator.find(name);
    // Nothing of a name that is no account is kept: it may be a password
    // typed into the wrong box. Its failure counts under this workstation's
    // key instead, which every attempt takes, so an unknown name costs what
    // a known one does.
    const QString unknown = UnknownName::key();
    const QString recorded = result.known ? m_authenticator.accountName(name) : unknown;
    const bool superuser = name == Superuser;
    result.attempt = AccountState::CountAttempt(m_store, recorded, m_policy, superuser);
    // The wait comes before the comparison and is taken from the failures
    // recorded before this attempt was counted, so a caller that gives up
    // early learns nothing, and parallel attempts wait one after another.
    if (superuser)
        SecurityClock::sleep(AccountState::ProgressiveDelayMs(result.attempt.failuresBefore,
            m_policy.longestDelaySeconds * 1000));
    const bool matches = m_authenticator.verify(password);
    const bool locked = result.attempt.locked && !superuser;
    if (result.known && matches && !locked) {
        result.verdict = LoginVerdict::Passed;
        m_authenticator.accepted();
        return result;
    }
    const QString reason = !result.known ? QStringLiteral("unknown name")
        : locked                         ? QStringLiteral("locked")
                                         : QStringLiteral("wrong password");
    recordRefusal(recorded, reason + context, result);
    return result;
}

// The attempt is counted already; its events go in together.
void TCredentialStep::recordRefusal(const QString &name, const QString &reason, const Result &result)
{
    m_store.write([&] {
        if (!result.attempt.lockedNow)
            odb::announceQuietly(m_store);
        AuditTrail::Record(m_store, AuditTrail::Kind::LoginFailed, reason, name);
        if (result.attempt.lockedNow)
            AuditTrail::Record(m_store, AuditTrail::Kind::AccountLocked,
                QStringLiteral("%1 failures").arg(result.attempt.failuresSeen), name);
    });
}
