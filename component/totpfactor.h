#ifndef OSTREL_COMPONENT_TOTPFACTOR_H
#define OSTREL_COMPONENT_TOTPFACTOR_H

#include "component/secondfactorstep.h"
#include "store/secondfactorpolicy.h"

#include <QString>
#include <functional>

class TUser;

namespace odb {
class Store;
}

// The one-time-code factor of the login's second-factor step: when the
// account's profile (or, for the superuser, the site setting) requires it,
// an enrolled account gives a one-time code or a recovery code, and an
// account not enrolled yet enrols now (QR code, one code to confirm,
// recovery codes shown once).
//
// It records enrolments, recovery-code uses and refused codes in the audit
// trail; the login counts a refused attempt as a failed one.
class TTotpFactor : public TSecondFactor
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

    using StoreSource = std::function<odb::Store &()>;

    // The host's way of asking for the code, read at each login (it may be
    // set after the factor is made); an empty one: the code prompt asks.
    using CodeSourceSource = std::function<CodeSource()>;

    // store gives the open store of the login.
    explicit TTotpFactor(StoreSource store, CodeSourceSource askCode = CodeSourceSource());

    // TSecondFactor: a wrong code lets the login ask again (TryAgain);
    // giving up ends it (Refused).
    bool isRequired(const TUser &user) override;
    LoginVerdict verify(const TUser &user) override;

    // Runs the factor for account (whose password was right).
    Outcome Run(const Account &account);

    // After Refused: why, for the audit trail ("wrong code", ...), and the
    // catalog message to show.
    QString refusalReason() const { return m_reason; }
    int refusalMessage() const { return m_message; }

private:
    Outcome enrol(const Account &account, const SecondFactorSettings &settings);
    Outcome checkCode(const Account &account, const SecondFactorSettings &settings);
    bool askCode(const QString &name, QString &code);
    Outcome refuse(const char *reason, int message);

    static Account accountOf(const TUser &user);

    StoreSource m_storeSource;
    odb::Store *m_storePtr = nullptr;
    CodeSourceSource m_askCode;
    QString m_reason;
    int m_message = 0;
};

#endif
