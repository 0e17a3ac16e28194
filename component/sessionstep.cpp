#include "component/sessionstep.h"

#include "component/user.h"
#include "platform/db/changelistener.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/sessionregistry.h"

int TSessionStep::start(const TUser &user, const AccountState::Attempt &attempt, int replaced,
                        const QString &replacedReason)
{
    const QString name = user.UserName;
    int session = 0;
    m_store.write([&] {
        // A login changes nothing another workstation shows: announced, a
        // storm of logins would wake every running workstation at each one.
        odb::announceQuietly(m_store);
        AccountState::RecordSuccess(m_store, name, AuditTrail::workstation(), attempt);
        AuditTrail::Record(m_store, AuditTrail::Kind::LoginSucceeded, QString(), name);
        session = SessionRegistry::Open(m_store, name);
        if (replaced != 0)
            SessionRegistry::Close(m_store, replaced, replacedReason);
    });
    AuditTrail::setActor(name);
    return session;
}
