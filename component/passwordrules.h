#ifndef OSTREL_COMPONENT_PASSWORDRULES_H
#define OSTREL_COMPONENT_PASSWORDRULES_H

#include "store/passwordcheck.h"

#include <QString>
#include <optional>

namespace odb {
class Store;
}

// The password policy as it applies to the accounts of one profile, with
// its refusals in the catalog's words. A default-constructed object holds
// no policy and accepts every password (a dialog shown without a store).
class PasswordRules
{
public:
    PasswordRules() = default;
    explicit PasswordRules(const PasswordCheck &check) : m_check(check) {}

    // The store's policy with the minimum of profileId (0: no profile);
    // none when the store holds no policy.
    static PasswordRules ForProfile(odb::Store &store, int profileId);

    bool isActive() const { return m_check.has_value(); }
    // The policy's verdict; accepted with score 0 when no policy is held.
    PasswordCheck::Result check(const QString &password, const QString &userName,
                                const QString &realName) const;
    // Why password is refused, in one sentence of the catalog's language;
    // empty when it is accepted.
    QString refusalText(const QString &password, const QString &userName,
                        const QString &realName) const;
    // A password the policy accepts for the account; empty when none could
    // be generated. Without a policy the site's defaults are used.
    QString generate(const QString &userName, const QString &realName) const;

    // The catalog's sentence for refusal under a minimum of minLength.
    static QString RefusalText(PasswordCheck::Refusal refusal, int minLength);
    // The catalog's word for strength.
    static QString StrengthText(PasswordCheck::Strength strength);

private:
    std::optional<PasswordCheck> m_check;
};

#endif
