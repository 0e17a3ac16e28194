#include "tests/support/tempstore.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/exception.h"
#include "setup/storebuilder.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/sitesettings.h"

#include <QAtomicInt>

namespace {

// Each store gets its own database name, so stores of one test never share a
// connection with each other or with the test's own databases.
QString uniqueDatabaseName()
{
    static QAtomicInt counter;
    return QStringLiteral("TempStore%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

void BuildStore(odb::Database &database, const QString &scrambledPassword, const QString &masterPassword)
{
    StoreBuilder::BuildTables(database, scrambledPassword);
    // The cheapest cost the store accepts: a test's passwords need the
    // hash's form, not its strength. Only tests of the cost itself set more.
    SiteSettings::SetValue(database.store(), PasswordVault::CostSetting(), QString::number(TestHashCost));
    odb::Table users;
    users.setDatabaseName(database.databaseName());
    users.setTableName(QStringLiteral("users.db"));
    users.open();
    StoreBuilder::AddSuperuser(users, masterPassword);
    users.close();
    PasswordVault::Convert(database.store());
}

TempStore::TempStore(const QString &tablePassword, const QString &masterPassword)
    : m_tablePassword(tablePassword)
    , m_masterPassword(masterPassword)
    , m_dir(tablePassword.trimmed())
{
    if (!m_dir.isValid())
        throw Exception(QStringLiteral("TempStore: cannot create a temporary location"));

    // The same two steps as the setup program's creation run: the tables
    // under the scrambled (trimmed) table password, then the superuser row.
    const QString name = uniqueDatabaseName();
    odb::Database db;
    db.setDatabaseName(name);
    db.setDriverName(QStringLiteral("STANDARD"));
    db.setParams({ QStringLiteral("PATH=") + m_dir.path() });
    db.open();
    BuildStore(db, scrambledPassword(), m_masterPassword);
    db.close();
}

TempStore::~TempStore() = default;

QString TempStore::scrambledPassword() const
{
    return Scrambler::Scramble(m_tablePassword.trimmed());
}
