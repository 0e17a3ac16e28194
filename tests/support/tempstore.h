#ifndef OSTREL_TESTS_TEMPSTORE_H
#define OSTREL_TESTS_TEMPSTORE_H

#include <QString>
#include "tests/support/testlocation.h"

namespace odb {
class Database;
}

// The hash cost test stores keep their passwords at (BCRYPT_COST).
constexpr int TestHashCost = 4;

// The setup program's creation run on an open database: the six tables
// under the scrambled table password, then the superuser row "master" with
// masterPassword kept as the setup program keeps it (a hash), the store's
// hash cost set to TestHashCost.
void BuildStore(odb::Database &database, const QString &scrambledPassword, const QString &masterPassword);

// A fresh security store in its own temporary location (a directory, or a
// server schema in the server run): the six tables as the setup program
// creates them, with the superuser row "master".
class TempStore
{
public:
    explicit TempStore(const QString &tablePassword = QStringLiteral("secret"),
                       const QString &masterPassword = QStringLiteral("master1"));
    ~TempStore();

    QString dir() const { return m_dir.path(); }
    // A directory for files a test writes beside the store.
    QString scratchDir() const { return m_dir.scratch(); }
    QString tablePassword() const { return m_tablePassword; }
    QString scrambledPassword() const;
    QString masterPassword() const { return m_masterPassword; }

private:
    QString m_tablePassword;
    QString m_masterPassword;
    TestLocation m_dir;
};

#endif
