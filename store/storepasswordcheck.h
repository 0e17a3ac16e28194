#ifndef OSTREL_STORE_STOREPASSWORDCHECK_H
#define OSTREL_STORE_STOREPASSWORDCHECK_H

#include "store/authenticator.h"

namespace odb {
class Table;
}

// The store's own password check: the users table's USER_PWD. Names are
// cut to the table's name size, as its key lookup cuts them.
//
// An unknown name does the work of a known one: one statement reads the
// name's row and the superuser's (always there), and the typed password is
// compared with the superuser's, the result thrown away. Only an accepted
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
