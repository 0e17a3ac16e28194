#ifndef OSTREL_COMPONENT_ACCOUNTRULESSTEP_H
#define OSTREL_COMPONENT_ACCOUNTRULESSTEP_H

#include "component/loginstep.h"

#include <functional>

class TUser;
namespace odb {
class Table;
}

// The third step of a login, for accounts of the store: the account must be
// active and not expired (an expired one is deactivated), and a password
// change that is due (by the profile's ageing, or because someone else chose
// the password) is made now. Dates are the security clock's. The superuser
// passes them all.
class TAccountRulesStep
{
public:
    struct Hooks {
        // Puts the profiles table on profile id's row; false when none.
        std::function<bool(int id)> locateProfile;
        // Runs the forced password change; false when it was not made.
        std::function<bool()> changePassword;
    };

    // users stands on the account's row (the credential step put it there).
    TAccountRulesStep(odb::Table &users, odb::Table &profiles, Hooks hooks);

    // Passed, or Refused after telling the user why and recording it.
    LoginVerdict check(TUser &user);

    // Whether user's password change is due today.
    bool passwordChangeDue(const TUser &user);

private:
    void deactivate(TUser &user);

    odb::Table &m_users;
    odb::Table &m_profiles;
    Hooks m_hooks;
};

#endif
