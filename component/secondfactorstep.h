#ifndef OSTREL_COMPONENT_SECONDFACTORSTEP_H
#define OSTREL_COMPONENT_SECONDFACTORSTEP_H

#include "component/loginstep.h"

#include <memory>

class TUser;

/// A second factor a login may ask for after the password (a one-time code,
/// for instance). Implementations keep what they need in the store and show
/// their own dialogs and messages through platform/dialogs. Install one
/// with TOstrel::SetSecondFactor().
class TSecondFactor
{
public:
    /// Destroys the factor (the component owns the installed one).
    virtual ~TSecondFactor() = default;

    /// Whether user must give this factor (the user's profile or the site's
    /// policy says so). user holds the account the password was right for.
    virtual bool isRequired(const TUser &user) = 0;
    /// Asks user for the factor and checks it: Passed, TryAgain (a wrong
    /// code: the login may ask for the credentials again) or Refused. A
    /// refusal leaves the attempt counted as a failed login.
    virtual LoginVerdict verify(const TUser &user) = 0;
};

/// The second step of a login: the second factor, when one is installed and
/// required for the user. Without a factor it passes every user.
class TSecondFactorStep
{
public:
    /// Installs factor (nullptr: none), replacing any previous one.
    void setFactor(std::unique_ptr<TSecondFactor> factor);
    /// The installed factor; nullptr when none is.
    TSecondFactor *factor() const { return m_factor.get(); }

    /// Passed when no factor is installed or user need not give it; else
    /// the factor's own verdict.
    LoginVerdict check(const TUser &user);

private:
    std::unique_ptr<TSecondFactor> m_factor;
};

#endif
