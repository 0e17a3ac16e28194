#ifndef OSTREL_STORE_STOREPASSWORDCHECK_H
#define OSTREL_STORE_STOREPASSWORDCHECK_H

#include "store/authenticator.h"

namespace odb {
class Table;
}

// The store's own password check: the hash kept (PasswordVault) under the
// users table's USER_PWD. Names are cut to the table's name size, as its
// key lookup cuts them. A hash in a form this code cannot read refuses the
// attempt as a wrong password would, and records that it was unreadable.
//
// An unknown name does the work of a known one: one statement reads the
// name's row and the superuser's (always there), and the typed password is
// verified against the superuser's hash, the result thrown away. Only an accepted
// attempt puts the users table on the account's row.
class StorePasswordCheck : public Authenticator
{
public:
    explicit StorePasswordCheck(odb::Table &users) : m_users(users) {}

    bool find(const QString &name) override;
    bool verify(const QString &password) override;
    void accepted() override;

private:
    odb::Table &m_users;
    QString m_key;
    QString m_stored;
    bool m_found = false;
};

#endif
