// TOstrel's live session: recorded at login, kept alive while the host
// runs, and ended at a change of user, at exit, or as soon as the store says
// it may not go on (an administrator ended it; the account was deactivated,
// expired, locked or deleted), or the idle lock was not lifted with the
// password. A change of rights on the way authorizes the menu again on the
// spot; an end closes the menu before anything else.
#include "component/ostrel.h"

#include "component/sessionwatch.h"
#include "platform/db/changelistener.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/dialogs/dialogservice.h"
#include "store/sessionregistry.h"
#include "store/sessionstanding.h"
#include "texts/catalog.h"

#include <QTimer>
#include <QWidget>

namespace {

using SessionStanding::Standing;

// The reason stored on the session's row when the idle lock ends it.
const QString IdleLockReason = QStringLiteral("idle_lock");

QString standingMessage(const SessionStanding::Verdict &verdict)
{
    switch (verdict.standing) {
    case Standing::Open:
        return QString();
    case Standing::EndedByPasswordReset:
        return Catalog::text(40706);
    case Standing::Deactivated:
        return Catalog::text(40702);
    case Standing::Expired:
        return Catalog::text(40703);
    case Standing::Locked:
        return Catalog::text(40704);
    case Standing::Deleted:
        return Catalog::text(40705);
    case Standing::EndedByAdministrator:
    case Standing::EndedAsStale:
        break;
    }
    return Catalog::format(40701, verdict.note).trimmed();
}

// The reason stored on the session's row when this workstation ends it.
QString standingReason(Standing standing)
{
    switch (standing) {
    case Standing::Deactivated:
        return QStringLiteral("deactivated");
    case Standing::Expired:
        return QStringLiteral("expired");
    case Standing::Locked:
        return QStringLiteral("locked");
    case Standing::Deleted:
        return QStringLiteral("deleted");
    default:
        return SessionRegistry::AdministratorReason();
    }
}

// The profile the account has now (0 when the account is gone).
int currentProfile(odb::Store &store, int userId)
{
    odb::Statement st(store, QStringLiteral("SELECT PROFILE_ID FROM Users WHERE USER_ID = ?1"));
    st.bindAll({userId});
    return st.step() && !st.isNull(0) ? int(st.int64(0)) : 0;
}

} // namespace

void TOstrel::startLiveSession(int sessionId)
{
    odb::Store &store = m_database->store();
    const SessionRegistry::Settings settings = SessionRegistry::ReadSettings(store);
    m_sessionWatch = std::make_unique<TSessionWatch>(store, sessionId, settings.keepAliveSeconds,
                                                     [this] { storeChanged(); });
}

void TOstrel::closeLiveSession(const QString &reason)
{
    if (!m_sessionWatch)
        return;
    const int id = m_sessionWatch->sessionId();
    m_sessionWatch.reset();
    odb::Store &store = m_database->store();
    try {
        // The workstation's own end concerns no other workstation.
        store.write([&] {
            odb::announceQuietly(store);
            SessionRegistry::Close(store, id, reason);
        });
    } catch (const odb::EDBEngineError &) {
        // A store that cannot be written now ends the session as stale later.
    }
}

// Runs inside the watch's tick: a session that must end ends from the event
// loop, once the tick is over, so that the watch is never destroyed while
// it runs.
void TOstrel::storeChanged()
{
    if (!m_sessionWatch || m_endingSession || !m_user)
        return;
    SessionStanding::Verdict verdict;
    try {
        verdict = SessionStanding::Check(m_database->store(), m_sessionWatch->sessionId(), m_user->UserId,
                                         m_user->UserName);
        if (verdict.standing == Standing::Open) {
            // The account may have moved to another profile, or its profile
            // may hide instead of grey: both are read again, as a login
            // would read them.
            m_user->ProfileId = currentProfile(m_database->store(), m_user->UserId);
            m_user->ProfileName = GetProfileName(m_user->ProfileId);
            authorizeMenu();
            return;
        }
    } catch (const odb::EDBEngineError &) {
        return; // asked again at the next change
    }
    m_endingSession = true;
    const int id = m_sessionWatch->sessionId();
    const QString reason = standingReason(verdict.standing);
    const QString message = standingMessage(verdict);
    QTimer::singleShot(0, this, [this, id, reason, message] {
        if (m_sessionWatch && m_sessionWatch->sessionId() == id)
            closeLiveSession(reason);
        endLiveSession(message);
    });
}

// The menu closes before anybody hears of the end, and stays closed unless
// the login that follows succeeds: a cancelled one leaves nothing usable
// (and, for a host that logs in on loading, quits as at start-up).
void TOstrel::endLiveSession(const QString &message)
{
    m_user->Password.clear();
    closeMenu();
    emit SessionEnding(message);
    m_endingSession = false;
    if (m_closeOnSessionEnd) {
        if (QWidget *form = qobject_cast<QWidget *>(parent()))
            form->close();
        return;
    }
    dialogs().messageBox(MessageKind::Warning, message, MbOk);
    if (!Login() && m_autoLogin)
        requestTermination();
}

void TOstrel::endSessionByIdleLock()
{
    if (!m_loggedIn)
        return;
    closeLiveSession(IdleLockReason);
    endLiveSession(Catalog::text(40822));
}
