#include "component/sessionstep.h"

#include "component/user.h"
#include "platform/db/store.h"
#include "store/audittrail.h"

void TSessionStep::start(const TUser &user, const AccountState::Attempt &attempt)
{
    const QString name = user.UserName;
    m_store.write([&] {
        AccountState::RecordSuccess(m_store, name, AuditTrail::workstation(), attempt);
        AuditTrail::Record(m_store, AuditTrail::Kind::LoginSucceeded, QString(), name);
    });
    AuditTrail::setActor(name);
}
