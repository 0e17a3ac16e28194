/*
 * Checks that the store checker stays silent on a consistent store and names the damage in a
 * broken one. The tests share one route: the fixture builds a store, `run` alters its tables with
 * plain SQL, and `problems` gathers what the checker says about the same database. The last test
 * goes beneath SQL and overwrites part of a file on disk, so there it must drop and reopen the
 * store itself.
 */
#include "admintoolfixture.h"

#include "admintool/storecheck.h"
#include "platform/exception.h"

namespace {

class StoreCheckTest : public AdminToolFixture
{
protected:
    void run(const QStringList &sql)
    {
        odb::Query q;
        q.setDatabaseName(db());
        q.setSql(sql);
        q.execSql();
    }
    // File problems come first, then those of the rights read afresh from the tables. The cases
    // compare whole lists, so this order is part of what they expect.
    QStringList problems()
    {
        return StoreCheck::checkFile(db()) + StoreCheck::checkRights(TStoreContents::read(db()));
    }
};

TEST_F(StoreCheckTest, ASoundStoreHasNoProblem)
{
    // Before anything is added the store must pass too, so the checker may not demand profiles or
    // items.
    EXPECT_EQ(problems(), QStringList());
    buildSoundStore();
    EXPECT_EQ(problems(), QStringList());
}

// Each case damages the sound store in one way; check names exactly that.
TEST_F(StoreCheckTest, FindsEachKindOfBrokenInvariant)
{
    // Expected messages follow the ids of the sound store: caio is user 4 and there are four
    // items, so deleting him strands four rows, items 1 to 4.
    struct Case {
        const char *name;
        QStringList damage;
        QStringList expected;
    } cases[] = {
        {"user deleted, rows left",
         {"Delete From Users Where USER_NAME='caio'"},
         {"uaccess.db: row for missing user id 4 (item id 1)",
          "uaccess.db: row for missing user id 4 (item id 2)",
          "uaccess.db: row for missing user id 4 (item id 3)",
          "uaccess.db: row for missing user id 4 (item id 4)"}},
        {"profile deleted, rows and member left",
         {"Delete From Profiles Where PROF_ID=1"},
         {"users.DB: user \"ana\" names missing profile id 1",
          "paccess.db: row for missing profile id 1 (item id 1)",
          "paccess.db: row for missing profile id 1 (item id 2)",
          "paccess.db: row for missing profile id 1 (item id 3)",
          "paccess.db: row for missing profile id 1 (item id 4)"}},
        {"item deleted, rows left",
         {"Delete From Progs Where MENU_NAME='mnuHelp'"},
         {"uaccess.db: row for missing item id 4 (user id 1)",
          "uaccess.db: row for missing item id 4 (user id 2)",
          "uaccess.db: row for missing item id 4 (user id 3)",
          "uaccess.db: row for missing item id 4 (user id 4)",
          "paccess.db: row for missing item id 4 (profile id 1)",
          "paccess.db: row for missing item id 4 (profile id 2)"}},
        {"user row missing",
         {"Delete From UAccess Where USER_ID=3 And MENU_ID=2"},
         {"uaccess.db: no row for user \"bia\" on item \"actNew\""}},
        {"profile row missing",
         {"Delete From PAccess Where PROF_ID=2 And MENU_ID=1"},
         {"paccess.db: no row for profile \"Gerência, \"sênior\"\" on item \"mnuFile\""}},
        // The superuser sees everything; its rows are never read.
        {"superuser without rows",
         {"Delete From UAccess Where USER_ID=1"},
         {}},
        {"second row for one owner and item",
         {"Insert Into UAccess (USER_ID, MENU_ID, AUTHORIZED) Values (2, 3, 1)"},
         {"uaccess.db: more than one row for user \"ana\" on item \"actOpen\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case, or the damage of the previous one would add its own
        // messages.
        openStore();
        buildSoundStore();
        run(c.damage);
        QStringList expected;
        for (const QString &e : c.expected)
            expected << e;
        EXPECT_EQ(problems(), expected);
    }
}

// A byte of the store file overwritten: the store no longer opens, or its
// own check reports it; either way the damage does not pass as sound.
TEST_F(StoreCheckTest, ACorruptedFileIsNotSound)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a file store's damage";
    buildSoundStore();
    // Let go of the store before its file is changed; `store` still supplies the directory and
    // password for reopening.
    admin.reset();
    QDir dir(store->dir());
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QFile file(dir.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // The file is not truncated: with 8192 bytes, only offsets 4096 to 4159 change.
    file.seek(size / 2);
    file.write(QByteArray(64, '\x5A'));
    file.close();
    bool flagged = false;
    // Both opening and checking may throw, and either counts as detection.
    try {
        admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
        flagged = !problems().isEmpty();
    } catch (const Exception &) {
        flagged = true;
    }
    EXPECT_TRUE(flagged);
}

} // namespace
