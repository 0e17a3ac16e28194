#ifndef OSTREL_TESTS_TESTPASSWORDS_H
#define OSTREL_TESTS_TESTPASSWORDS_H

#include "platform/db/store.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Passwords in tests, kept and checked as the product keeps them
// (PasswordVault): a test says which password an account has, not how it
// is stored.
namespace TestPasswords {

// The USER_PWD value (a reference) of a new password for the account
// userId: its hash is kept in the store. For rows a test writes itself.
inline QString Reference(odb::Store &store, int userId, const QString &plain)
{
    return PasswordVault::Keep(store, userId, plain);
}

// The USER_PWD stored for userName ("" when no such row).
inline QString StoredReference(odb::Store &store, const QString &userName)
{
    odb::Statement st(store, QStringLiteral("SELECT USER_PWD FROM users WHERE USER_NAME = ?1"));
    st.bindAll({ userName });
    return st.step() && !st.isNull(0) ? st.raw(0).toString() : QString();
}

// Gives the existing account userName the password plain, in the store
// (a test's open tables see it on their next read).
inline void Set(odb::Store &store, const QString &userName, const QString &plain)
{
    int userId = 0;
    {
        odb::Statement id(store, QStringLiteral("SELECT USER_ID FROM users WHERE USER_NAME = ?1"));
        id.bindAll({ userName });
        if (id.step())
            userId = int(id.int64(0));
    }
    const QString reference = PasswordVault::Keep(store, userId, plain);
    store.write([&] {
        odb::Statement upd(store, QStringLiteral("UPDATE users SET USER_PWD = ?1 WHERE USER_NAME = ?2"));
        upd.bindAll({ reference, userName });
        upd.step();
    });
}

// Whether plain is the password kept for userName.
inline bool Matches(odb::Store &store, const QString &userName, const QString &plain)
{
    return PasswordVault::Matches(store, StoredReference(store, userName), plain);
}

// Whether plain is in the password history of the account userId.
inline bool InHistory(odb::Store &store, int userId, const QString &plain)
{
    return PasswordVault::InHistory(store, userId, plain);
}

// A stored password as tests compare it: equal to the plain text it is
// the hash of. EXPECT_EQ(StoredPassword(...), "pw") reads as before the
// passwords were hashed.
struct Stored {
    odb::Store *store = nullptr;
    QString reference;

    bool matches(const QString &plain) const
    {
        return store && PasswordVault::Matches(*store, reference, plain);
    }
    friend bool operator==(const Stored &stored, const QString &plain) { return stored.matches(plain); }
    friend bool operator!=(const Stored &stored, const QString &plain) { return !stored.matches(plain); }
    friend bool operator==(const Stored &stored, const char *plain) { return stored.matches(QString::fromUtf8(plain)); }
    friend bool operator!=(const Stored &stored, const char *plain) { return !stored.matches(QString::fromUtf8(plain)); }
    friend void PrintTo(const Stored &stored, std::ostream *out)
    {
        *out << "password kept under " << stored.reference.toStdString();
    }
};

inline Stored StoredPassword(odb::Store &store, const QString &userName)
{
    return { &store, StoredReference(store, userName) };
}

} // namespace TestPasswords

#endif
