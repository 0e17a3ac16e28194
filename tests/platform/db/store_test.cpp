/*
 * Checks the store file behind a database directory from outside: which files and passwords let a
 * table open, what a refused open, create, restructure or rebuild leaves behind, and when the
 * store's generation moves. Cases that inspect or alter raw bytes close db first, then open the
 * file again through db or through openCode, which uses a second Database. Passwords live in the
 * shared Session, so a case that adds one also removes it before the next case runs. Expected
 * refusals arrive as EDBEngineError and are compared by code, and where the user must find the
 * file, by the directory in the message.
 */
#include "enginefixture.h"

#include "platform/db/store.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

using namespace odb;
using enginetest::EngineTest;

// Opening a store: which files and passwords open, and how refusals read.
class StoreTest : public EngineTest
{
protected:
    // Opens users.DB through a fresh database on directory; returns the
    // error code (0 when it opened).
    int openCode(const QString &directory, QString *message = nullptr)
    {
        Database other;
        other.setDatabaseName("dbOther");
        other.setParams({"PATH=" + directory});
        // Connecting succeeds even for a directory that does not exist (see
        // DatabaseSettingsAndAliases), so the refusal comes from users.open() and that call alone
        // sits in the try.
        other.open();
        // Declared after the database, so it is destroyed first, while the database it belongs to
        // still exists.
        Table users;
        users.setDatabaseName("dbOther");
        users.setTableName("users.DB");
        try {
            users.open();
            return 0;
        } catch (const EDBEngineError &e) {
            // Written only on a refusal: after a successful open the caller's string still holds
            // its earlier text.
            if (message)
                *message = e.message();
            return e.errorCode();
        }
    }

    QString storeFile() const { return QDir(dir.path()).filePath("ostrel.db"); }
};

TEST_F(StoreTest, WrongOrMissingPasswordIsRefusedNamingTheDirectory)
{
    // With db closed, the second database has to open the file on its own, with whatever passwords
    // the session holds at that moment.
    db->close();
    Session::instance().removePassword(password);
    QString message;
    EXPECT_EQ(openCode(dir.path(), &message), CannotOpenStore);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.path()))) << message.toStdString();

    Session::instance().addPassword("wrong");
    EXPECT_EQ(openCode(dir.path(), &message), CannotOpenStore);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.path())));
    // A password that differs in one byte is another key.
    Session::instance().addPassword(password.left(password.size() - 1) + QChar(2));
    EXPECT_EQ(openCode(dir.path()), CannotOpenStore);
    // Each session password is tried in turn.
    Session::instance().addPassword(password);
    // The session now holds three passwords, two of them wrong; the wrong ones must not spoil the
    // open.
    EXPECT_EQ(openCode(dir.path()), 0);
    // The session outlives this case, so the two wrong passwords are taken out and only the
    // fixture's own remains.
    Session::instance().removePassword("wrong");
    Session::instance().removePassword(password.left(password.size() - 1) + QChar(2));
}

TEST_F(StoreTest, MissingEmptyTruncatedOrForeignFilesAreRefusedAndNothingIsCreated)
{
    db->close();
    QTemporaryDir other;
    const QString missingDir = other.path() + "/nothere";
    EXPECT_EQ(openCode(missingDir), CannotOpenStore);
    // A refused open must not make the directory as a side effect.
    EXPECT_FALSE(QDir(missingDir).exists());

    QString message;
    EXPECT_EQ(openCode(other.path(), &message), CannotOpenStore); // directory without a store
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(other.path())));
    EXPECT_FALSE(QFile::exists(other.path() + "/ostrel.db"));

    const QString file = other.path() + "/ostrel.db";
    QFile original(storeFile());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // Keeps the cases below distinct: with more than 4096 bytes, cutting 1024 from the end still
    // leaves at least 3073, well past the prefixes of 100 and 512.
    ASSERT_GT(bytes.size(), 4096);

    struct Case {
        const char *what;
        QByteArray content;
    };
    // Each content replaces the whole store file. In the last one the explicit length 16 keeps the
    // zero byte that ends the header text, and 4080 more zeros bring the file to 4096 bytes.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"first bytes only", bytes.left(100)},
        {"half a page", bytes.left(512)},
        {"truncated at a page", bytes.left(bytes.size() - 1024)},
        {"truncated mid-page", bytes.left(bytes.size() - 700)},
        {"text file", QByteArray("USER_NAME;USER_ID\nmaster;1\n").repeated(200)},
        {"plain SQLite header", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
    };
    for (const Case &c : cases) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        // Closed before the open below, so that the bytes are flushed and the store meets the
        // complete case.
        out.close();
        EXPECT_EQ(openCode(other.path(), &message), CannotOpenStore) << c.what;
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(other.path()))) << c.what;
        // An empty file must stay at 0 bytes: opening it may not turn it into a new store.
        EXPECT_EQ(QFileInfo(file).size(), c.content.size()) << c.what; // left as it was
    }
}

TEST_F(StoreTest, PlainSqliteCannotReadTheStore)
{
    db->close();
    sqlite3 *plain = nullptr;
    // SQLite reads the file lazily, so opening succeeds on any readable file; the refusal shows
    // only when the first statement needs the schema.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storeFile()).constData(), &plain, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const int rc = sqlite3_exec(plain, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, SQLITE_NOTADB);
    sqlite3_close_v2(plain);
    QFile raw(storeFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The raw bytes may show neither the standard SQLite header nor a column name in clear text.
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("USER_NAME"));
}

TEST_F(StoreTest, EveryByteOfATextSurvivesTheStore)
{
    TableDescriptor t;
    t.fileName = "bytes.db";
    t.masterPassword = password;
    // T holds exactly 256 characters, so the text with one character for each value from 0 to 255
    // fits without a cut.
    t.fields = {{"K", FieldType::String, 20}, {"T", FieldType::String, 256}};
    t.primaryKey = QStringList{"K"};
    db->createTable(t);
    QString all;
    for (int b = 0; b < 256; ++b)
        all.append(QChar(b));
    // Four characters, the first of them zero: code that took the key for a zero-terminated string
    // would see an empty one.
    const QString key = QString(QChar(0)) + QChar(0xFF) + QChar(0) + "k";
    {
        auto bytes = table("bytes.db");
        bytes->open();
        bytes->append();
        bytes->fieldByName("K")->setAsString(key);
        bytes->fieldByName("T")->setAsString(all);
        bytes->post();
    }
    // Reopening makes the values below come from the file and not from anything the open database
    // still held.
    db->close();
    db->open();
    auto bytes = table("bytes.db");
    bytes->open();
    EXPECT_EQ(bytes->fieldByName("T")->asString(), all);
    EXPECT_EQ(bytes->fieldByName("T")->asString().size(), 256);
    EXPECT_EQ(bytes->fieldByName("K")->asString(), key);
    EXPECT_TRUE(bytes->findKey({key}));
    // A lone zero is only the beginning of the stored key, so a search that compared no further
    // than that would wrongly match.
    EXPECT_FALSE(bytes->findKey({QString(QChar(0))}));
    EXPECT_TRUE(bytes->locate("T", {all}));
}

TEST_F(StoreTest, TablePasswordsAreAtMost31Characters)
{
    // One character over the limit; the 31 further down is the longest that is accepted.
    const QString tooLong(32, QChar('x'));
    try {
        Session::instance().addPassword(tooLong);
        FAIL();
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), PasswordTooLong);
    }
    EXPECT_FALSE(Session::instance().passwords().contains(tooLong));
    Session::instance().addPassword(QString(31, QChar('x')));
    Session::instance().removePassword(QString(31, QChar('x')));

    QTemporaryDir other;
    Database fresh;
    fresh.setDatabaseName("dbFresh");
    fresh.setParams({"PATH=" + other.path()});
    fresh.open();
    // The limit holds for the password in a table descriptor too, not just for those given to the
    // session.
    EXPECT_THROW(fresh.createTable(enginetest::usersLayout(tooLong)), EDBEngineError);
    EXPECT_THROW(fresh.createTable(enginetest::usersLayout(QString())), EDBEngineError); // no key, no store
    // Both creates were refused before a store file came into being.
    EXPECT_FALSE(QFile::exists(other.path() + "/ostrel.db"));
}

TEST_F(StoreTest, CreatingAnExistingTableIsRefusedWithItsCode)
{
    // Table names match without regard to case, so both spellings mean the table the fixture
    // already made.
    for (const QString &name : {QStringLiteral("users.DB"), QStringLiteral("USERS.db")}) {
        TableDescriptor t = enginetest::usersLayout(password);
        t.fileName = name;
        try {
            db->createTable(t);
            FAIL();
        } catch (const EDBEngineError &e) {
            // 0x3301 is 13057 in decimal, so the exception and its first error entry carry the
            // same code.
            EXPECT_EQ(e.errorCode(), 0x3301);
            EXPECT_EQ(e.errors().first().code, 13057);
        }
    }
    auto users = table("users.DB");
    users->open();
    addUser(*users, "ann", 1); // the existing table is untouched and works
    EXPECT_EQ(users->recordCount(), 1);
}

TEST_F(StoreTest, RestructureKeepsRowsAndChangesThePassword)
{
    {
        auto users = table("users.DB");
        users->open();
        addUser(*users, "ann", 1);
        addUser(*users, "bob", 2);
    }
    TableDescriptor t = enginetest::usersLayout("n3w");
    // Positions refer to the list as it stands: field 0 is changed and field 1 removed before
    // EXTRA goes to the end.
    t.fields[0].size = 2; // USER_NAME shrinks: values are cut
    t.fields.removeAt(1);  // REAL_NAME goes
    t.fields.append({"EXTRA", FieldType::Integer, 0});
    // The key moves from USER_NAME to USER_ID, so the walk below follows the ids: "ann" with 1
    // gives "an", then "bob" with 2 gives "bo".
    t.primaryKey = QStringList{"USER_ID"};
    db->restructureTable(t);
    db->close();
    db->open();
    auto users = table("users.DB");
    EXPECT_THROW(users->open(), EDBEngineError); // the session holds only the old password
    Session::instance().addPassword("n3w");
    users->open();
    EXPECT_EQ(walk(*users), (QStringList{"an", "bo"}));
    EXPECT_FALSE(users->findField("REAL_NAME"));
    EXPECT_TRUE(users->findField("EXTRA")->isNull());
    EXPECT_TRUE(users->findKey({2}));
    users->append();
    users->fieldByName("USER_ID")->setAsInteger(2);
    EXPECT_THROW(users->post(), EDBEngineError); // the new key holds
    // The refused row is still pending and closing a table posts a changed row, so it has to be
    // abandoned here.
    users->cancel();
    Session::instance().removePassword("n3w");
}

// Lookup indexes a descriptor declares are made with the table, kept by a
// restructure, and added to a store made without them; rows and results
// stay as they were.
TEST_F(StoreTest, LookupIndexesAreMadeKeptAndAddedToOlderStores)
{
    // Joins the index names of the profiles table with spaces, sorted by name, so an lk_ index
    // comes before the pk_ one.
    auto indexes = [&] {
        Query q;
        q.setDatabaseName("dbTest");
        q.setSql({"Select name From sqlite_master Where type = 'index' And tbl_name = 'profiles'",
                  "Order By name"});
        QStringList names;
        q.forEachRow([&](const QVariantList &row) { names.append(row.at(0).toString()); });
        return names.join(QLatin1Char(' '));
    };
    TableDescriptor t = enginetest::profilesLayout(password);
    EXPECT_EQ(indexes(), "pk_profiles"); // made before the index was declared
    {
        auto profiles = table("profiles.DB");
        profiles->open();
        // Added out of order, so that P1, P2, P3 in the later walk can come only from the key and
        // not from the order of insertion.
        for (int id : {3, 1, 2}) {
            profiles->append();
            profiles->fieldByName("PROF_DESCRIPTION")->setAsString(QStringLiteral("P%1").arg(id));
            profiles->fieldByName("PROF_ID")->setAsInteger(id);
            profiles->post();
        }
    }
    db->addMissingLookupIndexes(t); // nothing declared: nothing added
    EXPECT_EQ(indexes(), "pk_profiles");

    // Each inner list names the fields of one index; this one appears as lk_, the table name and
    // the field name.
    t.lookupIndexes = {{"PROF_ID"}};
    db->addMissingLookupIndexes(t);
    EXPECT_EQ(indexes(), "lk_profiles_PROF_ID pk_profiles");
    db->addMissingLookupIndexes(t); // once is enough
    EXPECT_EQ(indexes(), "lk_profiles_PROF_ID pk_profiles");

    db->restructureTable(t);
    EXPECT_EQ(indexes(), "lk_profiles_PROF_ID pk_profiles");
    auto profiles = table("profiles.DB");
    profiles->open();
    EXPECT_EQ(walk(*profiles, "PROF_DESCRIPTION"), (QStringList{"P1", "P2", "P3"}));
    EXPECT_TRUE(profiles->locate("PROF_ID", {2}));
    EXPECT_EQ(profiles->fieldByName("PROF_DESCRIPTION")->asString(), "P2");

    // A store that cannot take the index now is no error.
    TableDescriptor missing = t;
    missing.fileName = "nosuch.db";
    EXPECT_NO_THROW(db->addMissingLookupIndexes(missing));
}

TEST_F(StoreTest, DatabaseSettingsAndAliases)
{
    EXPECT_EQ(db->directory(), dir.path());
    EXPECT_EQ(db->param("PATH"), dir.path());
    EXPECT_EQ(db->driverName(), "STANDARD");
    EXPECT_TRUE(Session::instance().isAlias("dbTest"));
    EXPECT_EQ(Session::instance().findDatabase("dbTest"), db.get());
    Database twin;
    twin.setDatabaseName("dbTest");
    // A name belongs to one connected database at a time; db holds this one, so the second is
    // refused.
    EXPECT_THROW(twin.open(), EDBEngineError);
    // Connecting never touches the disk.
    Database nowhere;
    nowhere.setDatabaseName("dbNowhere");
    nowhere.setParams({"PATH=/no/such/dir"});
    nowhere.open();
    EXPECT_TRUE(nowhere.isConnected());
    // Removing the alias also disconnects the database object that was registered under it.
    Session::instance().deleteAlias("dbNowhere");
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_FALSE(Session::instance().isAlias("dbNowhere"));
    Session::instance().deleteAlias("dbNowhere"); // not an error
}

TEST_F(StoreTest, RestructureKeepsEveryValueByteForByteAndCutsOnlyLongerOnes)
{
    const QChar nul(0);
    struct Case {
        const char *name;
        QString value; // USER_PWD of history, 20 units before, 8 after
        QString kept;
    };
    // Cuts count UTF-16 units. "abc", a zero and "efgXij" make 10, of which the first 8 stay,
    // ending in X. Seven letters and an emoji make 9; keeping 8 would split the surrogate pair, so
    // the whole emoji goes and 7 remain.
    const Case cases[] = {
        {"0 first", QString(nul) + "Zed", QString(nul) + "Zed"},
        {"0 inside", QString("a") + nul + "b", QString("a") + nul + "b"},
        {"0 last", QString("ab") + nul, QString("ab") + nul},
        {"only 0s", QString(3, nul), QString(3, nul)},
        {"0 and exactly the new size", QString("abc") + nul + "efgh", QString("abc") + nul + "efgh"},
        {"0 and longer than the new size", QString("abc") + nul + "efgXij", QString("abc") + nul + "efgX"},
        {"emoji across the new size", QString("abcdefg") + QString::fromUtf8("\xF0\x9F\x98\x80"), "abcdefg"},
    };
    {
        auto history = table("history.db");
        history->open();
        for (const Case &c : cases) {
            history->append();
            // The same id in each row leaves USER_PWD alone to decide the order.
            history->fieldByName("USER_ID")->setAsInteger(1);
            history->fieldByName("USER_PWD")->setAsString(c.value);
            history->post();
        }
    }
    TableDescriptor t = enginetest::historyLayout(password);
    t.fields[1].size = 8;
    // The second round restructures to the layout already in place, and must cut or change nothing
    // further.
    for (int round = 0; round < 2; ++round)
        db->restructureTable(t);
    auto history = table("history.db");
    history->open();
    QStringList expected;
    for (const Case &c : cases)
        expected << c.kept;
    expected.sort();
    // The table walks in key order, which sorts the values.
    EXPECT_EQ(walk(*history, "USER_PWD"), expected);
}

TEST_F(StoreTest, RebuildChangesNothingUntilEveryTableIsDone)
{
    {
        auto users = table("users.DB");
        users->open();
        addUser(*users, "ann", 1);
        addUser(*users, "bob", 1);
    }
    // Closed around both reads of the file, so that the comparison is between two stores at rest.
    db->close();
    const QByteArray before = [&] {
        QFile f(storeFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    db->open();
    // The profiles table restructures; the users table then cannot take
    // its new key (two rows share USER_ID): the whole rebuild is refused
    // before the password changes or the file is compacted.
    TableDescriptor users = enginetest::usersLayout("n3w");
    users.primaryKey = QStringList{"USER_ID"};
    Session::instance().addPassword("n3w");
    try {
        db->rebuildTables({enginetest::profilesLayout("n3w"), users});
        ADD_FAILURE() << "rebuilt";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), KeyViolation);
    }
    Session::instance().removePassword("n3w");
    db->close();
    QFile f(storeFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(StoreTest, DamagedStoreIsRefusedByARebuildAndLeftByteForByte)
{
    {
        // The history is the last table: its rows fill the file's last
        // pages, which a rebuild of users alone does not read.
        auto history = table("history.db");
        history->open();
        db->startTransaction();
        for (int i = 1; i <= 300; ++i) {
            history->append();
            history->fieldByName("USER_ID")->setAsInteger(i);
            history->fieldByName("USER_PWD")->setAsString(QString("pwd%1").arg(i));
            history->post();
        }
        db->commit();
    }
    db->close();
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 4 * 1024);
    // One byte in the last page: the header still opens, a data page fails.
    bytes[bytes.size() - 600] = char(bytes[bytes.size() - 600] ^ 0x5A);
    // The same number of bytes goes back over the old ones, so the file keeps its length and
    // differs in one place.
    file.seek(0);
    file.write(bytes);
    file.close();
    // Connecting does not read the file, so the damage first shows in the calls inside the loop.
    db->open();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "restructureTable" : "rebuildTables");
        try {
            if (round == 0)
                db->restructureTable(enginetest::usersLayout(password));
            else
                db->rebuildTables({enginetest::usersLayout(password), enginetest::profilesLayout(password)});
            ADD_FAILURE() << "rebuilt";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.errorCode(), CannotOpenStore);
            EXPECT_TRUE(e.message().contains("damaged")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(dir.path())));
        }
        // Each round reads the file with the store closed and then reopens it, so the second call
        // starts from a fresh connection.
        db->close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        file.close();
        db->open();
    }
}

// The store's mark stays through a transaction that changed no row (a load
// that found every rights row in place), so rows kept for that mark stay
// good; one that changed a row moves it, committed or rolled back.
TEST_F(StoreTest, GenerationMovesOnlyWhenATransactionChangedRows)
{
    auto users = table("users.DB");
    users->open();
    Store &store = db->store();
    // Taken after the table is open, so that nothing done by opening it counts as a move.
    const Store::Generation start = store.generation();
    store.write([&] {
        Statement count(store, "SELECT count(*) FROM Users");
        count.step();
    });
    EXPECT_TRUE(store.generation() == start);

    store.write([&] { addUser(*users, "ana", 2); });
    const Store::Generation added = store.generation();
    EXPECT_TRUE(added != start);

    // The update changes one row and the throw rolls it back. The mark has to move all the same,
    // since rows read inside the transaction could have shown the changed value.
    EXPECT_THROW(store.write([&] {
        Statement change(store, "UPDATE Users SET REAL_NAME = 'x'");
        change.step();
        throw EDBEngineError(InvalidRequest, "stop");
    }), EDBEngineError);
    EXPECT_TRUE(store.generation() != added);
    EXPECT_EQ(walk(*users), QStringList{"ana"});
}
