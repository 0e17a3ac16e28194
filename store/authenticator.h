#ifndef OSTREL_STORE_AUTHENTICATOR_H
#define OSTREL_STORE_AUTHENTICATOR_H

#include <QString>

// One way of checking a login's name and password: the store's own
// passwords, or a directory's bind. The login's credential step runs it
// under the lockout and the audit trail, so every kind obeys the same rules.
//
// The check comes in two calls because the lockout counts the attempt
// between them: find() says whose attempt it is, verify() compares the
// password once the attempt is counted (and, for the superuser, once its
// wait is over). Both do the same work whether the name is known or not,
// so that nothing an attacker can time tells the two apart.
class Authenticator
{
public:
    virtual ~Authenticator() = default;

    // Looks name up; true when it names an account of this kind.
    virtual bool find(const QString &name) = 0;
    // Whether password is the password of the account find() looked up;
    // false after a find() that found nothing.
    virtual bool verify(const QString &password) = 0;
    // Called once the attempt has passed the lockout too: a kind that keeps
    // more of the account (a table's row) takes it up now, so that a refused
    // attempt never does this work.
    virtual void accepted() {}
    // The name under which the lockout and the audit trail count an attempt
    // at typed, once find() has looked it up: the account's own name.
    virtual QString accountName(const QString &typed) const { return typed; }
};

#endif
