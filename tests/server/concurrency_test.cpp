// Many workstations on one server store: processes adding users with
// rights from a profile at once, and logins running beside the writers.
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "store/tabledefs.h"
#include "tests/support/tempstore.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class ConcurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestLocation::onServer())
            GTEST_SKIP() << "many workstations share a server store";
        store = std::make_unique<TempStore>();
        ASSERT_EQ(run({QStringLiteral("prepare")}), 0);
    }

    std::unique_ptr<QProcess> start(const QStringList &args)
    {
        auto child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList all = args;
        all.insert(1, store->dir());
        all.insert(2, store->tablePassword());
        child->start(QStringLiteral(STORE_CHILD), all);
        return child;
    }
    static int finish(QProcess &child)
    {
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit)
            return -1;
        return child.exitCode();
    }
    int run(const QStringList &args) { return finish(*start(args)); }

    // Values of the store, read through the engine.
    QVariant scalar(const QString &sql)
    {
        odb::Database db;
        db.setDatabaseName(QStringLiteral("dbCheck"));
        db.setParams({QStringLiteral("PATH=") + store->dir()});
        db.open();
        odb::Query query;
        query.setDatabaseName(QStringLiteral("dbCheck"));
        query.setSql({sql});
        query.open();
        return query.value(0);
    }

    std::unique_ptr<TempStore> store;
};

TEST_F(ConcurrencyTest, EightWritersAddUsersWithDistinctIdsAndTheirProfilesRights)
{
    const int writers = 8;
    const int each = 100;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 0; w < writers; ++w)
        children.push_back(start({QStringLiteral("newusers"), QStringLiteral("w%1_").arg(w), QString::number(each)}));
    for (auto &child : children)
        EXPECT_EQ(finish(*child), 0);

    const int added = writers * each;
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Users WHERE USER_NAME LIKE 'w%'")).toInt(), added);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT USER_ID) FROM Users")).toInt(),
              scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt());
    // Every new user holds one row per item, each its profile's right.
    const int items = scalar(QStringLiteral("SELECT count(*) FROM Progs")).toInt();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UAccess a, Users u WHERE a.USER_ID = u.USER_ID"
                                    " AND u.USER_NAME LIKE 'w%'")).toInt(), added * items);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UAccess a, Users u, PAccess p"
                                    " WHERE a.USER_ID = u.USER_ID AND u.USER_NAME LIKE 'w%'"
                                    " AND p.PROF_ID = u.PROFILE_ID AND p.MENU_ID = a.MENU_ID"
                                    " AND p.AUTHORIZED <> a.AUTHORIZED")).toInt(), 0);
}

TEST_F(ConcurrencyTest, LoginsRunWithoutErrorWhileOthersWrite)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 0; w < 4; ++w)
        children.push_back(start({QStringLiteral("newusers"), QStringLiteral("x%1_").arg(w), QStringLiteral("25")}));
    for (const char *user : {"u3", "u6", "u9", "u12"})
        children.push_back(start({QStringLiteral("logins"), QLatin1String(user), QStringLiteral("25")}));
    for (auto &child : children)
        EXPECT_EQ(finish(*child), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Users WHERE USER_NAME LIKE 'x%'")).toInt(), 100);
}

// A walk that has read its rows ahead while another workstation's write
// transaction was open still shows that write once it commits: the rows
// re-read in between (the write not committed yet) must not count as newer
// than the commit.
TEST_F(ConcurrencyTest, AWalkShowsACommitOfAWriteThatWasOpenWhileItReadAhead)
{
    odb::Database db;
    db.setDatabaseName(QStringLiteral("dbWalk"));
    db.setParams({QStringLiteral("PATH=") + store->dir()});
    db.open();
    odb::Table rights;
    rights.setDatabaseName(QStringLiteral("dbWalk"));
    rights.setTableName(TableDefs::uaccessFile());
    rights.open();
    odb::Field *userId = rights.fieldByName(QStringLiteral("USER_ID"));
    odb::Field *menuId = rights.fieldByName(QStringLiteral("MENU_ID"));
    // The last user's last item; walked to the end, the table is read
    // ahead whole at the next first().
    int lastUser = 0;
    int lastMenu = 0;
    for (rights.first(); !rights.eof(); rights.next()) {
        lastUser = qMax(lastUser, userId->asInteger());
        lastMenu = qMax(lastMenu, menuId->asInteger());
    }
    ASSERT_GT(rights.recordCount(), 1000);

    std::unique_ptr<QProcess> writer;
    bool sawUpdate = false;
    bool sawOld = false;
    int row = 0;
    for (rights.first(); !rights.eof(); rights.next()) {
        if (++row == 100) {
            writer = start({QStringLiteral("holdwrite"),
                            QStringLiteral("UPDATE UAccess SET USER_ID = 9999 WHERE USER_ID = %1 AND MENU_ID = %2")
                                .arg(lastUser)
                                .arg(lastMenu),
                            QStringLiteral("0")});
            ASSERT_TRUE(writer->waitForReadyRead(60000));
            ASSERT_EQ(writer->readLine().trimmed(), "written");
            QThread::msleep(5); // longer than a row read ahead may be kept unchecked
        } else if (row == 200) {
            writer->write("commit\n");
            ASSERT_EQ(finish(*writer), 0);
            QThread::msleep(5);
        }
        sawUpdate = sawUpdate || userId->asInteger() == 9999;
        sawOld = sawOld || (userId->asInteger() == lastUser && menuId->asInteger() == lastMenu);
    }
    EXPECT_TRUE(sawUpdate);
    EXPECT_FALSE(sawOld);
}

} // namespace
