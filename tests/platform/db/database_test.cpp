#include "enginefixture.h"

#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <sqlite3.h>

using namespace odb;
using enginetest::EngineTest;

class DatabaseTest : public EngineTest
{
};

TEST_F(DatabaseTest, TwoConnectionsSeeEachOthersWrites)
{
    Database second;
    second.setDatabaseName("dbSecond");
    second.setParams({"PATH=" + dir.path()});
    second.open();
    auto mine = table("users.DB");
    Table theirs;
    theirs.setDatabaseName("dbSecond");
    theirs.setTableName("users.db");
    mine->open();
    theirs.open();
    EXPECT_TRUE(theirs.isEmpty());

    addUser(*mine, "ann", 1);
    EXPECT_EQ(theirs.recordCount(), 1);
    theirs.first();
    EXPECT_EQ(theirs.fieldByName("USER_NAME")->asString(), "ann");
    theirs.edit();
    theirs.fieldByName("USER_ID")->setAsInteger(8);
    theirs.post();
    mine->refresh();
    EXPECT_EQ(mine->fieldByName("USER_ID")->asInteger(), 8);

    // A statement of one connection, a cursor of the other.
    Query del;
    del.setDatabaseName("dbSecond");
    del.setSql({"delete From Users"});
    EXPECT_EQ(del.execSql(), 1);
    mine->next();
    EXPECT_TRUE(mine->eof());
    EXPECT_TRUE(mine->isEmpty());

    // The write lock of an open transaction keeps the other connection's
    // writes out until it ends, and its uncommitted rows unseen.
    db->startTransaction();
    addUser(*mine, "bob", 2);
    EXPECT_EQ(mine->recordCount(), 1);
    db->commit();
    EXPECT_EQ(theirs.recordCount(), 1);
}

TEST_F(DatabaseTest, TwoProcessesNeverComputeTheSameNewIdentifier)
{
    const int rows = 60;
    QProcess a;
    QProcess b;
    const QString helper = QStringLiteral(IDHELPER);
    Session::instance().addPassword("helperpw");
    QTemporaryDir shared;
    {
        Database setup;
        setup.setDatabaseName("dbSetup");
        setup.setParams({"PATH=" + shared.path()});
        setup.open();
        setup.createTable(enginetest::usersLayout("helperpw"));
    }
    a.start(helper, {shared.path(), "helperpw", "a", QString::number(rows)});
    b.start(helper, {shared.path(), "helperpw", "b", QString::number(rows)});
    ASSERT_TRUE(a.waitForReadyRead(30000)) << a.readAllStandardError().toStdString();
    ASSERT_TRUE(b.waitForReadyRead(30000)) << b.readAllStandardError().toStdString();
    QFile go(shared.path() + "/go");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    Database check;
    check.setDatabaseName("dbCheck");
    check.setParams({"PATH=" + shared.path()});
    check.open();
    Table users;
    users.setDatabaseName("dbCheck");
    users.setTableName("users.DB");
    users.open();
    QSet<int> ids;
    for (users.first(); !users.eof(); users.next())
        ids.insert(users.fieldByName("USER_ID")->asInteger());
    EXPECT_EQ(users.recordCount(), 2 * rows);
    EXPECT_EQ(ids.size(), 2 * rows);
    EXPECT_TRUE(ids.contains(1));
    EXPECT_TRUE(ids.contains(2 * rows));
    Session::instance().removePassword("helperpw");
}

TEST_F(DatabaseTest, ReadBeforeWriteInBeforeDeleteDoesNotDeadlock)
{
    // The handler reads first, then writes, as a confirmation that looks
    // something up would; the delete transaction takes the write lock with
    // its first statement, so the later write cannot fail on an upgrade.
    auto users = table("users.DB");
    users->open();
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);
    DataSource ds;
    ds.setDataSet(users.get());
    Query count;
    count.setDatabaseName("dbTest");
    count.setSql({"Select count(*) From Users"});
    Query cascade;
    cascade.setDatabaseName("dbTest");
    cascade.setDataSource(&ds);
    cascade.setSql({"delete From History Where USER_ID=:USER_ID"});
    int seen = 0;
    users->setHandler(Table::Event::BeforeDelete, [&](Table &) {
        count.open();
        seen = count.value(0).toInt();
        cascade.execSql();
    });
    users->first();
    users->remove();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(users->recordCount(), 1);
    EXPECT_FALSE(db->inTransaction());
}

// A walk reads rows ahead in batches; whatever is written meanwhile, by this
// process or another one, shows in the rows the walk reaches.
TEST_F(DatabaseTest, AWalkSeesWritesMadeWhileItRuns)
{
    auto rights = table("uaccess.db");
    rights->open();
    db->startTransaction();
    for (int i = 0; i < 600; ++i) {
        rights->append();
        rights->fieldByName("USER_ID")->setAsInteger(i);
        rights->post();
    }
    db->commit();

    Database second;
    second.setDatabaseName("dbSecond");
    second.setParams({"PATH=" + dir.path()});
    second.open();
    Query otherConnection;
    otherConnection.setDatabaseName("dbSecond");
    otherConnection.setSql({"Update UAccess Set MENU_ID = 7 Where USER_ID = 400"});
    Query sameConnection;
    sameConnection.setDatabaseName("dbTest");
    sameConnection.setSql({"delete From UAccess Where USER_ID = 450"});

    // A raw SQLCipher connection stands for another process: it bypasses
    // everything this process knows about its own writes.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dir.path() + "/ostrel.db").constData(), &raw,
                              SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QByteArray key = password.toLatin1();
    sqlite3_key(raw, key.constData(), key.size());
    sqlite3_busy_timeout(raw, 5000);

    // A walk to the end before makes first() read every row ahead at once.
    for (rights->first(); !rights->eof(); rights->next()) {
    }
    QList<int> seen;
    int menuOf400 = -1;
    for (rights->first(); !rights->eof(); rights->next()) {
        const int id = rights->fieldByName("USER_ID")->asInteger();
        seen.append(id);
        if (id == 400)
            menuOf400 = rights->fieldByName("MENU_ID")->asInteger();
        if (id == 300) {
            otherConnection.execSql();
            sameConnection.execSql();
        }
        if (id == 500) {
            ASSERT_EQ(sqlite3_exec(raw, "UPDATE uaccess SET USER_ID = 9999 WHERE USER_ID = 550", nullptr, nullptr,
                                   nullptr), SQLITE_OK);
            QThread::msleep(5);
        }
    }
    sqlite3_close_v2(raw);
    EXPECT_EQ(menuOf400, 7);
    EXPECT_FALSE(seen.contains(450));
    EXPECT_FALSE(seen.contains(550));
    EXPECT_TRUE(seen.contains(9999)); // updated in place: same rowid, same position
    EXPECT_EQ(seen.size(), 599);
}

// A walk whose order no index serves (one owner's rows of a keyless table,
// in table order) reads the rest of its rows at once and knows where they
// end; writes made meanwhile, by this process or another one, still show,
// a row another process adds after the walk read its last batch included.
TEST_F(DatabaseTest, AWalkInAnOrderThatNeedsASortSeesWritesMadeWhileItRuns)
{
    auto rights = table("uaccess.db");
    rights->open();
    db->startTransaction();
    for (int i = 0; i < 600; ++i) {
        for (int owner : {1, 2}) {
            rights->append();
            rights->fieldByName("USER_ID")->setAsInteger(owner);
            rights->fieldByName("MENU_ID")->setAsInteger(600 - i); // against table order
            rights->post();
        }
    }
    db->commit();

    Query sameConnection;
    sameConnection.setDatabaseName("dbTest");
    sameConnection.setSql({"delete From UAccess Where USER_ID = 1 And MENU_ID = 150"});
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dir.path() + "/ostrel.db").constData(), &raw,
                              SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QByteArray key = password.toLatin1();
    sqlite3_key(raw, key.constData(), key.size());
    sqlite3_busy_timeout(raw, 5000);
    auto otherProcess = [&](const char *sql) {
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        QThread::msleep(5);
    };

    rights->setFilter("[USER_ID]=1");
    rights->setFiltered(true);
    QList<int> seen;
    for (; !rights->eof(); rights->next()) {
        const int menu = rights->fieldByName("MENU_ID")->asInteger();
        seen.append(menu);
        if (menu == 300) {
            sameConnection.execSql();
            otherProcess("UPDATE uaccess SET MENU_ID = 9999 WHERE USER_ID = 1 AND MENU_ID = 50");
        }
        if (menu == 1) // the last row: the walk has read all there was
            otherProcess("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED) VALUES (1, 7777, 1)");
    }
    sqlite3_close_v2(raw);
    EXPECT_FALSE(seen.contains(150));
    EXPECT_FALSE(seen.contains(50));
    EXPECT_TRUE(seen.contains(9999));
    EXPECT_TRUE(seen.contains(7777));
    ASSERT_EQ(seen.size(), 600);
    EXPECT_EQ(seen.at(549), 9999); // updated in place: same rowid, same position
    EXPECT_EQ(seen.at(598), 1);
    EXPECT_EQ(seen.last(), 7777);

    // At its end the walk stays at the end until a row follows.
    rights->next();
    EXPECT_TRUE(rights->eof());
    EXPECT_EQ(rights->fieldByName("MENU_ID")->asInteger(), 7777);
}

TEST_F(DatabaseTest, ADeleteQuestionIsAnsweredBeforeTheWriteLockIsTaken)
{
    auto users = table("users.DB");
    users->open();
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);
    Database second;
    second.setDatabaseName("dbSecond");
    second.setParams({"PATH=" + dir.path()});
    second.open();
    Query otherWriter;
    otherWriter.setDatabaseName("dbSecond");
    otherWriter.setSql({"Update Users Set PROFILE_ID = 4"});
    QElapsedTimer clock;
    int changed = -1;
    users->setHandler(Table::Event::BeforeDelete, [&](Table &) {
        // Where the confirmation box would be shown: another connection
        // still writes at once, so nothing waits on the open question.
        clock.start();
        changed = otherWriter.execSql();
    });
    users->first();
    users->remove();
    EXPECT_EQ(changed, 2);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(walk(*users), QStringList{"bob"});
    EXPECT_EQ(users->fieldByName("PROFILE_ID")->asInteger(), 4);
}
