#ifndef OSTREL_COMPONENT_LOGINSTEP_H
#define OSTREL_COMPONENT_LOGINSTEP_H

/// @file
/// LoginVerdict, the answer of each step of a login.

/// What one step of the login chain (credentials, second factor, account
/// rules, session) says about the attempt in progress.
enum class LoginVerdict {
    Passed,   ///< the next step may run
    TryAgain, ///< this attempt is refused; the login may ask again
    Refused,  ///< the login ends without a user
};

#endif
