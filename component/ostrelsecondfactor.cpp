// TOstrel: the second factor of a login.
#include "component/ostrel.h"

#include "component/secondfactorstep.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/dialogs/dialogservice.h"
#include "texts/catalog.h"

namespace {

const QString Superuser = QStringLiteral("master");

} // namespace

// A refused code counts as a failed login of the name (the same lockout,
// the superuser's same growing delay) and is recorded as a refused code.
int TOstrel::checkSecondFactor()
{
    TSecondFactorStep::CodeSource source;
    if (m_onSecondFactor) {
        source = [this](const QString &name, QString &code) {
            int modalResult = mrCancel;
            m_onSecondFactor(name, code, modalResult);
            return modalResult == mrOk;
        };
    }
    TSecondFactorStep step(m_database->store(), source);
    TSecondFactorStep::Account account;
    account.userId = m_user->UserId;
    account.name = m_user->UserName;
    account.superuser = m_user->UserName == Superuser;
    account.profileId = m_user->ProfileId;
    switch (step.Run(account)) {
    case TSecondFactorStep::Outcome::Passed:
        return 1;
    case TSecondFactorStep::Outcome::Cancelled:
        return -1;
    case TSecondFactorStep::Outcome::Refused:
        break;
    }
    recordFailedAttempt(account.name, step.refusalReason(), AuditTrail::Kind::SecondFactorRefused);
    dialogs().messageBox(MessageKind::Warning, Catalog::text(step.refusalMessage()), MbOk);
    return 0;
}
