/*
 * Applies a store's password policy to candidate passwords and puts the verdicts into words.
 * ForProfile reads the policy and the profile's minimum into one held check, which check,
 * refusalText and generate then share without being handed the store again. The static text
 * functions need no policy, so the strength meter calls StrengthText without an object.
 */
#include "component/passwordrules.h"

#include "store/passwordpolicystore.h"
#include "texts/catalog.h"

PasswordRules PasswordRules::ForProfile(odb::Store &store, int profileId)
{
    if (!PasswordPolicyStore::IsSet(store))
        return PasswordRules();
    const PasswordPolicy policy = PasswordPolicyStore::Read(store);
    return PasswordRules(
        PasswordCheck(policy, PasswordPolicyStore::MinimumFor(store, policy, profileId)));
}

PasswordCheck::Result PasswordRules::check(const QString &password, const QString &userName,
                                           const QString &realName) const
{
    if (!m_check)
        return PasswordCheck::Result();
    return m_check->check(password, userName, realName);
}

QString PasswordRules::refusalText(const QString &password, const QString &userName,
                                   const QString &realName) const
{
    const PasswordCheck::Result result = check(password, userName, realName);
    if (result.accepted())
        return QString();
    // m_check holds a value here: without a policy, check() returns a default Result, which counts
    // as accepted and has left above.
    return RefusalText(result.refusal, m_check->minLength());
}

QString PasswordRules::generate(const QString &userName, const QString &realName) const
{
    // With no policy held, check() accepts everything, yet a generated password still follows a
    // default PasswordPolicy.
    const PasswordCheck check = m_check ? *m_check : PasswordCheck(PasswordPolicy());
    return check.generate(userName, realName);
}

QString PasswordRules::RefusalText(PasswordCheck::Refusal refusal, int minLength)
{
    using R = PasswordCheck::Refusal;
    switch (refusal) {
    case R::None:
        return QString();
    case R::TooShort:
        return Catalog::format(40416, QString::number(minLength));
    case R::TooLong:
        return Catalog::format(40417, QString::number(PasswordPolicy::longest()));
    case R::TooSimple:
        return Catalog::text(40418);
    case R::Repeated:
        return Catalog::text(40419);
    case R::DictionaryWord:
        return Catalog::text(40420);
    case R::UserName:
        return Catalog::text(40421);
    case R::SiteWord:
        return Catalog::text(40422);
    }
    // Reached only by a value outside the enumerators above; an empty text would read as accepted,
    // so it gets the TooSimple wording.
    return Catalog::text(40418);
}

QString PasswordRules::StrengthText(PasswordCheck::Strength strength)
{
    switch (strength) {
    case PasswordCheck::Strength::Weak:
        return Catalog::text(40423);
    case PasswordCheck::Strength::Fair:
        return Catalog::text(40424);
    case PasswordCheck::Strength::Strong:
        return Catalog::text(40425);
    }
    return QString();
}
