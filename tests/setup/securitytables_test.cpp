// The audit and failed-attempt tables: made by the setup program, added by
// a rebuild to a store made before them, with every other row kept.
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "setup/setuprun.h"
#include "store/scrambler.h"
#include "tests/setup/setupfixture.h"

namespace {

class SecurityTablesSetupTest : public SetupFixture {
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        static int counter = 0;
        db.setDatabaseName(QStringLiteral("SecurityTablesSetupTest%1").arg(++counter));
        db.setDriverName(QStringLiteral("STANDARD"));
    }

    SetupRun::Outcome run(const QString &dir)
    {
        SetupRun setup(db, tblUsers);
        setup.setSuperuserPassword(QStringLiteral("Bq7#xLm2p"));
        const SetupRun::Outcome outcome = setup.run(dir, QStringLiteral("pw"));
        db.close();
        return outcome;
    }

    // "kind:detail" of every event, in the order recorded; "no table" when
    // the store has no events table.
    static QString events(const QString &dir)
    {
        auto store = odb::Store::open(dir, { Scrambler::Scramble(QStringLiteral("pw")) });
        if (!store->hasTable(QStringLiteral("events")) || !store->hasTable(QStringLiteral("accstate")))
            return QStringLiteral("no table");
        QStringList out;
        odb::Statement st(*store, QStringLiteral("SELECT KIND, DETAIL FROM events ORDER BY rowid"));
        while (st.step())
            out << st.raw(0).toString() + QLatin1Char(':') + st.raw(1).toString();
        return out.join(QLatin1Char(','));
    }

    odb::Database db;
    odb::Table tblUsers;
};

TEST_F(SecurityTablesSetupTest, NewStoreHasBothTablesAndNoEvent)
{
    const QString dir = newLocation();
    ASSERT_EQ(run(dir), SetupRun::Outcome::Created);
    EXPECT_EQ(events(dir), QString());
}

TEST_F(SecurityTablesSetupTest, RebuildOfAnOlderStoreAddsThemAndKeepsEveryRow)
{
    const QString dir = newLocation();
    ASSERT_EQ(run(dir), SetupRun::Outcome::Created);
    {
        // The store as the setup program made it before these tables.
        auto store = odb::Store::open(dir, { Scrambler::Scramble(QStringLiteral("pw")) });
        store->exec(QStringLiteral("DROP TABLE events"));
        store->exec(QStringLiteral("DROP TABLE accstate"));
    }
    addRow(dir, QStringLiteral("pw"), QStringLiteral("users.DB"),
        { { QStringLiteral("USER_NAME"), QStringLiteral("joe") }, { QStringLiteral("USER_ID"), 2 } });
    const QString before = rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), QStringLiteral("Bq7#xLm2p"));
    EXPECT_EQ(events(dir), QStringLiteral("no table"));

    ASSERT_EQ(run(dir), SetupRun::Outcome::Created);
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), QStringLiteral("Bq7#xLm2p")), before);
    EXPECT_EQ(events(dir), QStringLiteral("store_rebuilt:ostrelsetup"));
}

} // namespace
