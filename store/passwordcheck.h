#ifndef OSTREL_STORE_PASSWORDCHECK_H
#define OSTREL_STORE_PASSWORDCHECK_H

#include "store/passwordpolicy.h"

#include <QString>

// Judges a password chosen for an account against a password policy with
// the quality library (its cracklib dictionary, its score and its
// generator). The check knows nothing of the store or of any window: the
// caller gives the policy, the account's names and the minimum length that
// applies (the site's, or a stricter one of the account's profile).
class PasswordCheck
{
public:
    // Why a password is refused; None when it is accepted.
    enum class Refusal {
        None,
        TooShort,
        TooLong,
        TooSimple, // too few character classes, or too systematic
        Repeated, // too many identical characters in a row
        DictionaryWord,
        UserName, // the user name or a word of the real name, in any form
        SiteWord,
    };
    enum class Strength { Weak, Fair, Strong };

    struct Result {
        Refusal refusal = Refusal::None;
        // The library's score, 0-100, of an accepted password (0 when refused).
        int score = 0;
        bool accepted() const { return refusal == Refusal::None; }
        Strength strength() const;
    };

    // minLength below the policy's own is raised to it.
    explicit PasswordCheck(const PasswordPolicy &policy, int minLength = 0);

    int minLength() const { return m_minLength; }
    const PasswordPolicy &policy() const { return m_policy; }

    // Judges password for the account userName with realName.
    Result check(const QString &password, const QString &userName,
                 const QString &realName = QString()) const;

    // A password this check accepts for the account, from the library's
    // generator, of plain ASCII letters, digits and punctuation. Returns an
    // empty text only if the generator keeps failing (it does not in
    // practice: each try is checked and another is drawn).
    QString generate(const QString &userName, const QString &realName = QString()) const;

private:
    PasswordPolicy m_policy;
    int m_minLength;
};

#endif
