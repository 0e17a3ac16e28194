#ifndef OSTREL_COMPONENT_CREDENTIALSTEP_H
#define OSTREL_COMPONENT_CREDENTIALSTEP_H

#include "component/loginstep.h"
#include "store/accountstate.h"

#include <QString>

class Authenticator;
namespace odb {
class Store;
}

// The first step of a login: the name and password, checked by an
// authenticator under the lockout, with every refusal in the audit trail.
//
// The attempt is counted (and the lock read) before the password is
// compared, in one write transaction, so racing workstations never get more
// than the threshold's worth of guesses compared between them. The
// superuser is never locked; its attempt waits first, longer the more
// failures are recorded already. An unknown name, a wrong password and a
// locked name do the same work and give the same answer.
class TCredentialStep
{
public:
    struct Result {
        LoginVerdict verdict = LoginVerdict::TryAgain;
        bool known = false;             // the name is an account
        AccountState::Attempt attempt;  // as counted; a later step settles it
    };

    TCredentialStep(odb::Store &store, Authenticator &authenticator, const LockoutPolicy &policy);

    // Checks name and password: Passed, or TryAgain after recording the
    // failure. context is added to the recorded reason (" (idle lock)").
    Result check(const QString &name, const QString &password, const QString &context = QString());

private:
    void recordRefusal(const QString &name, const QString &reason, const Result &result);

    odb::Store &m_store;
    Authenticator &m_authenticator;
    LockoutPolicy m_policy;
};

#endif
