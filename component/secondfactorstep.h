#ifndef OSTREL_COMPONENT_SECONDFACTORSTEP_H
#define OSTREL_COMPONENT_SECONDFACTORSTEP_H

#include "store/secondfactorpolicy.h"

#include <QString>
#include <functional>

namespace odb {
class Store;
}

// The step of a login between a right password and the account rules:
// when the account's profile (or, for the superuser, the site setting)
// requires a second factor, an enrolled account gives a one-time code or
// a recovery code, and an account not enrolled yet enrols now (QR code,
// one code to confirm, recovery codes shown once).
//
// The step records enrolments and recovery-code uses in the audit trail.
// A refused code is left to the caller, which counts it as a failed login
// under the lockout rules.
class TSecondFactorStep
{
public:
    struct Account {
        int userId = 0;
        QString name;
        bool superuser = false;
        int profileId = 0;
    };
    enum class Outcome { Passed, Refused, Cancelled };

    // Asks for the code of name; false when the person gave up.
    using CodeSource = std::function<bool(const QString &name, QString &code)>;

    // askCode empty: the code prompt dialog asks.
    TSecondFactorStep(odb::Store &store, CodeSource askCode = CodeSource());

    // Runs the step for account (whose password was right).
    Outcome Run(const Account &account);

    // After Refused: why, for the audit trail ("wrong code", ...), and the
    // catalog message to show.
    QString refusalReason() const { return m_reason; }
    int refusalMessage() const { return m_message; }

private:
    Outcome enrol(const Account &account, const SecondFactorSettings &settings);
    Outcome verify(const Account &account, const SecondFactorSettings &settings);
    bool askCode(const QString &name, QString &code);
    Outcome refuse(const char *reason, int message);

    odb::Store &m_store;
    CodeSource m_askCode;
    QString m_reason;
    int m_message = 0;
};

#endif
