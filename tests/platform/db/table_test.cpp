/*
 * Exercises Table as a cursor over stored rows: order and movement, editing, searching, filters,
 * master and detail, calculated fields, events and nested store transactions. Rows go in through
 * append or edit, field assignments and post, often by way of addUser, and walk reads one field
 * back in cursor order. A changed row that is still pending is posted by the next move, search,
 * filter change or close, so the order of calls decides what is stored. Handlers run inside these
 * operations and can stop them by throwing. Store::write groups work of several tables and
 * statements into one transaction, with inner calls as savepoints.
 */
#include "enginefixture.h"

#include "platform/db/store.h"

#include <QThread>
#include <functional>
#include <libpq-fe.h>

using namespace odb;
using enginetest::EngineTest;

class TableTest : public EngineTest
{
};

TEST_F(TableTest, RowsComeInKeyOrderAndMovementStopsAtTheEnds)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    EXPECT_TRUE(users->isEmpty());
    EXPECT_TRUE(users->eof());
    // Added in an order that is neither alphabetical nor by id, so the walk shows that the key
    // decides.
    addUser(*users, QStringLiteral("carol"), 3);
    addUser(*users, QStringLiteral("alice"), 1);
    addUser(*users, QStringLiteral("Bob"), 2);
    EXPECT_EQ(walk(*users), (QStringList{"Bob", "alice", "carol"})); // case counts: binary order
    EXPECT_EQ(users->recordCount(), 3);

    users->first();
    EXPECT_TRUE(users->bof());
    // Record numbers count from 0.
    EXPECT_EQ(users->recNo(), 0);
    users->next();
    EXPECT_EQ(users->recNo(), 1);
    users->last();
    // last() reports the end at once although a row is current, so a loop that tests eof() must
    // begin with first().
    EXPECT_TRUE(users->eof());
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "carol");
    // Moving past the end keeps the last row current; eof() simply stays true.
    users->next();
    EXPECT_TRUE(users->eof());
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "carol");
    users->prior();
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "alice");
    users->prior();
    // From "alice" the first call reaches "Bob" and the second finds nothing before it, which sets
    // bof() and leaves "Bob" current.
    users->prior();
    EXPECT_TRUE(users->bof());
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "Bob");
    // A number past the end is brought back to the last row: of 3 rows, 7 gives record 2.
    users->setRecNo(7);
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "carol");
}

TEST_F(TableTest, NewRowsStartWithDefaultsAndEmptyFieldsReadAsZeroValues)
{
    auto users = table(QStringLiteral("users.DB"));
    // Once fields are declared, the table offers those alone; fieldByName refuses other names.
    users->addField("USER_NAME");
    users->addField("USER_ID");
    users->addField("LAST_PWD_CHANGE");
    users->addField("USER_EXPIRE")->setDefaultValue(false);
    users->addField("USER_ACTIVE")->setDefaultValue(true);
    users->addField("PROFILE_ID")->setDefaultValue(0);
    users->addField("REAL_NAME");
    users->open();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("ann");
    users->post();

    ASSERT_TRUE(users->findKey({"ann"}));
    EXPECT_FALSE(users->fieldByName("USER_EXPIRE")->asBoolean());
    // An empty boolean also reads as false, so only isNull() tells that the default was really
    // stored. The same holds for the 0 in PROFILE_ID.
    EXPECT_FALSE(users->fieldByName("USER_EXPIRE")->isNull());
    EXPECT_TRUE(users->fieldByName("USER_ACTIVE")->asBoolean());
    EXPECT_EQ(users->fieldByName("PROFILE_ID")->asInteger(), 0);
    EXPECT_FALSE(users->fieldByName("PROFILE_ID")->isNull());
    // Empty fields.
    EXPECT_TRUE(users->fieldByName("USER_ID")->isNull());
    // Reading an empty field is no error: it gives 0, an empty text or an invalid date, and
    // callers that must tell these from real values ask isNull().
    EXPECT_EQ(users->fieldByName("USER_ID")->asInteger(), 0);
    EXPECT_EQ(users->fieldByName("REAL_NAME")->asString(), QString());
    EXPECT_EQ(users->fieldByName("LAST_PWD_CHANGE")->asDate(), QDate());
    EXPECT_EQ(users->fieldByName("LAST_PWD_CHANGE")->displayText(), QString());
    EXPECT_THROW(users->fieldByName("USER_PWD"), EDBEngineError); // not declared
}

TEST_F(TableTest, DeclaredFieldThatIsNotStoredFailsToOpen)
{
    auto users = table(QStringLiteral("users.DB"));
    // Declaring a field checks nothing yet; the name is compared with the stored table when it
    // opens.
    users->addField("NO_SUCH");
    try {
        users->open();
        FAIL() << "opened";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), NotFound);
        EXPECT_TRUE(e.message().contains("NO_SUCH"));
    }
    // A failed open leaves the table closed, not half open.
    EXPECT_FALSE(users->isOpen());
}

TEST_F(TableTest, TextLongerThanTheFieldIsCutOnAssignment)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("abcdefghijk"); // 11 characters
    // The cut is visible before the post: the field holds 10 characters, so the final "k" is lost
    // on assignment and the same text is stored.
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "abcdefghij");
    users->post();
    users->first();
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "abcdefghij");
    // The key is searched exactly: the 11-character name is another name.
    EXPECT_FALSE(users->findKey({"abcdefghijk"}));
    EXPECT_TRUE(users->findKey({"abcdefghij"}));
}

TEST_F(TableTest, FileNamesMatchTheStoredTableWithoutRegardToCase)
{
    for (const QString &name : {QStringLiteral("users.DB"), QStringLiteral("users.db"), QStringLiteral("USERS.DB")}) {
        auto users = table(name);
        users->open();
        EXPECT_TRUE(users->isOpen()) << name.toStdString();
    }
    auto missing = table(QStringLiteral("nothere.db"));
    try {
        missing->open();
        FAIL();
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), NotFound);
    }
}

TEST_F(TableTest, KeyViolationCarriesItsCodeFirstAndKeepsTheRowInInsert)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "ann", 1);
    users->append();
    users->fieldByName("USER_NAME")->setAsString("ann");
    try {
        users->post();
        FAIL() << "posted a duplicate key";
    } catch (const EDBEngineError &e) {
        // 0x2601 is 9729 in decimal, so the exception and its first error entry agree.
        EXPECT_EQ(e.errorCode(), 0x2601);
        EXPECT_EQ(e.errors().first().code, 9729);
    }
    // A refused post loses nothing: the row stays in insert with its values, so the key can be
    // corrected and the same row posted again.
    EXPECT_EQ(users->state(), Table::State::Insert);
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "ann");
    users->fieldByName("USER_NAME")->setAsString("ann2");
    users->post();
    EXPECT_EQ(users->recordCount(), 2);
    // Keys are case-sensitive: "Ann" is another key.
    addUser(*users, "Ann", 3);
    EXPECT_EQ(users->recordCount(), 3);
}

TEST_F(TableTest, FilterHidesRowsAndIsAppliedOnlyWhileFiltered)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "master", 1);
    addUser(*users, "ann", 2);
    addUser(*users, "bob", 3);
    users->setFilter("[USER_NAME]<>'master'");
    // Setting the text alone hides nothing; filtering starts with setFiltered(true).
    EXPECT_EQ(users->recordCount(), 3);
    users->setFiltered(true);
    EXPECT_EQ(walk(*users), (QStringList{"ann", "bob"}));
    EXPECT_EQ(users->recordCount(), 2);
    // Searches see what the filter lets through, so a stored row can be reported as not found.
    EXPECT_FALSE(users->findKey({"master"}));
    EXPECT_FALSE(users->locate("USER_ID", {1}));
    users->setFiltered(false);
    EXPECT_EQ(walk(*users), (QStringList{"ann", "bob", "master"}));
}

TEST_F(TableTest, FilterExpressions)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "master", 1);
    addUser(*users, "o'neil", 2);
    addUser(*users, "bob", 3);
    addUser(*users, "carl", 4);
    // Switched on before any filter is set, so each setFilter below takes effect at once, and an
    // empty text lets all rows through.
    users->setFiltered(true);
    struct Case {
        const char *filter;
        QStringList expected;
    };
    // Results are listed in key order. Keywords may be in either case, brackets around a field
    // name are optional, and a doubled quote stands for one quote inside a text. NOT covers the
    // whole comparison after it: not (USER_ID > 1) leaves the row with id 1.
    const Case cases[] = {
        {"[USER_ID]=3", {"bob"}},
        {"[USER_ID] >= 2 AND [USER_ID] < 4", {"bob", "o'neil"}},
        {"[USER_ID]=1 OR [USER_ID]=4", {"carl", "master"}},
        {"([USER_ID]=1 OR [USER_ID]=4) and [USER_NAME]<>'carl'", {"master"}},
        {"[USER_NAME]='o''neil'", {"o'neil"}},
        {"USER_NAME <= 'bob'", {"bob"}},
        {"not [USER_ID] > 1", {"master"}},
        {"[USER_NAME]='x'' OR ''1''=''1'", {}}, // quotes inside text stay text
        {"", {"bob", "carl", "master", "o'neil"}},
    };
    for (const Case &c : cases) {
        users->setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(walk(*users), c.expected) << c.filter;
    }
}

TEST_F(TableTest, UnreadableFilterIsRefusedAndChangesNothing)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "master", 1);
    addUser(*users, "ann", 2);
    // A working filter is in place before the bad ones, so each refusal can be seen to leave both
    // its text and its effect alone.
    users->setFilter("[USER_NAME]<>'master'");
    users->setFiltered(true);
    // In turn: an unclosed text, an unknown field, a missing value, an AND with nothing after it,
    // an unclosed parenthesis, text after a complete condition, and a text compared with a number
    // field.
    for (const char *bad : {"[USER_NAME]<>'master", "[NOPE]=1", "[USER_ID]=", "[USER_ID]=1 AND", "(([USER_ID]=1)",
                            "[USER_ID]=1; DROP TABLE users", "[USER_ID]='abc'"}) {
        try {
            users->setFilter(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.errorCode(), InvalidRequest) << bad;
        }
        EXPECT_EQ(users->filter(), "[USER_NAME]<>'master'");
        EXPECT_EQ(walk(*users), QStringList{"ann"});
    }
}

TEST_F(TableTest, FiltersNestedTooDeepOrWithNumbersOutOfRangeAreRefused)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "master", 1);
    addUser(*users, "ann", 2);
    users->setFilter("[USER_NAME]<>'master'");
    users->setFiltered(true);
    const QString cond = QStringLiteral("[USER_ID]=2");
    struct Case {
        const char *name;
        QString filter;
    };
    // The depth cases go from far beyond the limit to one level beyond it, 33. The number cases
    // show that a value the field cannot hold is refused rather than wrapped or rounded.
    const Case cases[] = {
        {"10000 parentheses", QString(10000, QChar('(')) + cond + QString(10000, QChar(')'))},
        {"20000 NOTs", QStringLiteral("NOT ").repeated(20000) + cond},
        {"33 parentheses", QString(33, QChar('(')) + cond + QString(33, QChar(')'))},
        {"integer beyond the field", QStringLiteral("[USER_ID]=100000000000000000000")},
        {"integer beyond the field, negative", QStringLiteral("[USER_ID]>-99999999999999999999")},
        {"fraction beyond the field", QStringLiteral("[USER_ID]<3000000000.5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            users->setFilter(c.filter);
            ADD_FAILURE() << "accepted";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.errorCode(), InvalidRequest);
        }
        EXPECT_EQ(users->filter(), "[USER_NAME]<>'master'");
        EXPECT_EQ(walk(*users), QStringList{"ann"});
    }
    // Nesting within the limit still reads.
    users->setFilter(QString(15, QChar('(')) + QStringLiteral("NOT ").repeated(17) + cond
                     + QString(15, QChar(')')));
    // 15 parentheses and 17 NOTs make 32 levels, one fewer than the refused 33, so both kinds
    // count towards one limit. An odd number of NOTs leaves a single one: USER_ID is not 2, which
    // is "master".
    EXPECT_EQ(walk(*users), QStringList{"master"});
    // A long chain is no nesting.
    users->setFilter(QStringLiteral("[USER_ID]=0 OR ").repeated(200) + QStringLiteral("[USER_ID]=2 AND ").repeated(200) + cond);
    // 401 conditions side by side are accepted. AND binds tighter than OR, so the text reads as
    // 200 times "is 0" or one long "is 2", and "ann" with id 2 passes.
    EXPECT_EQ(walk(*users), QStringList{"ann"});
}

TEST_F(TableTest, FindKeyAndLocate)
{
    auto progs = table(QStringLiteral("users.DB"));
    progs->open();
    addUser(*progs, "mnuFile", 1);
    addUser(*progs, "mnuEdit", 2);
    // "mnuEdit" sorts before "mnuFile", so this makes "mnuEdit" current, the row a failed search
    // has to leave in place.
    progs->first();
    EXPECT_FALSE(progs->findKey({"mnufile"}));
    EXPECT_EQ(progs->fieldByName("USER_NAME")->asString(), "mnuEdit"); // stays put
    EXPECT_TRUE(progs->findKey({"mnuFile"}));
    EXPECT_EQ(progs->fieldByName("USER_ID")->asInteger(), 1);

    progs->first();
    EXPECT_FALSE(progs->locate("USER_NAME", {"MNUFILE"}));
    // Ignoring case is an option of locate; without it the comparison is exact, as in findKey.
    EXPECT_TRUE(progs->locate("USER_NAME", {"MNUFILE"}, Table::CaseInsensitive));
    EXPECT_EQ(progs->fieldByName("USER_ID")->asInteger(), 1);
    // Field names are separated by semicolons and the values follow in the same order; a row must
    // match in each of them.
    EXPECT_TRUE(progs->locate("USER_NAME;USER_ID", {"mnuEdit", 2}));
    EXPECT_FALSE(progs->locate("USER_NAME;USER_ID", {"mnuEdit", 1}));
    EXPECT_EQ(progs->fieldByName("USER_NAME")->asString(), "mnuEdit");
    // Case-insensitive beyond ASCII.
    progs->edit();
    progs->fieldByName("REAL_NAME")->setAsString(QString::fromUtf8("Usuário"));
    progs->post();
    progs->first();
    // SQLite by itself folds the case of ASCII letters only, so matching "á" with "Á" needs more
    // than its NOCASE comparison.
    EXPECT_TRUE(progs->locate("REAL_NAME", {QString::fromUtf8("USUÁRIO")}, Table::CaseInsensitive));
    EXPECT_EQ(progs->fieldByName("USER_NAME")->asString(), "mnuEdit");
    // An unknown field is an error, unlike a value that is not found, which returns false.
    EXPECT_THROW(progs->locate("NOPE", {1}), EDBEngineError);
}

TEST_F(TableTest, KeylessTableKeepsInsertionOrderAndFindsPairs)
{
    auto rights = table(QStringLiteral("uaccess.db"));
    rights->open();
    // Pairs of USER_ID and MENU_ID. USER_ID 5 comes twice, so a search by that field alone would
    // stop at the wrong row.
    const int rows[][2] = {{5, 1}, {2, 9}, {5, 3}, {1, 1}};
    for (const auto &r : rows) {
        rights->append();
        rights->fieldByName("USER_ID")->setAsInteger(r[0]);
        rights->fieldByName("MENU_ID")->setAsInteger(r[1]);
        rights->post();
    }
    EXPECT_EQ(walk(*rights, "USER_ID"), (QStringList{"5", "2", "5", "1"}));
    EXPECT_TRUE(rights->locate("MENU_ID;USER_ID", {3, 5}));
    // The values are given as MENU_ID 3 and USER_ID 5: record 0 has the right user but menu 1, and
    // record 2 matches both.
    EXPECT_EQ(rights->recNo(), 2);
    EXPECT_FALSE(rights->fieldByName("AUTHORIZED")->asBoolean());
    EXPECT_THROW(rights->findKey({5}), EDBEngineError); // no key
}

TEST_F(TableTest, MasterDetailFollowsTheMaster)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);
    addUser(*users, "cid", 3);
    odb::DataSource dsUsers;
    dsUsers.setDataSet(users.get());

    auto history = table(QStringLiteral("history.db"));
    history->open();
    // Stored out of order and mixed between two users; the null leaves USER_PWD empty in one of
    // the rows.
    const struct { int id; const char *pwd; } rows[] = {{2, "b2"}, {1, "a2"}, {2, "b1"}, {1, "a1"}, {1, nullptr}};
    for (const auto &r : rows) {
        history->append();
        history->fieldByName("USER_ID")->setAsInteger(r.id);
        if (r.pwd)
            history->fieldByName("USER_PWD")->setAsString(r.pwd);
        history->post();
    }
    history->close();
    // The first index field is the one linked to the master, and the second then orders the rows
    // within one user.
    history->setIndexFieldNames("USER_ID;USER_PWD");
    history->setMasterSource(&dsUsers);
    history->setMasterFields("USER_ID");
    history->open();

    users->first(); // ann
    EXPECT_EQ(walk(*history, "USER_PWD"), (QStringList{"", "a1", "a2"})); // empty sorts first
    users->next(); // bob
    EXPECT_EQ(history->fieldByName("USER_PWD")->asString(), "b1"); // repositioned on its first row
    EXPECT_EQ(walk(*history, "USER_PWD"), (QStringList{"b1", "b2"}));
    history->last();
    history->prior();
    // last() makes "b2" current and one step back gives "b1", still within the rows of "bob".
    EXPECT_EQ(history->fieldByName("USER_PWD")->asString(), "b1");
    users->next(); // cid: none
    EXPECT_TRUE(history->isEmpty());
    EXPECT_TRUE(history->eof());
    EXPECT_EQ(history->recordCount(), 0);
    // A row appended to the detail belongs to the master's row.
    history->append();
    // USER_ID is not assigned here: the new row takes it from the master's current row, "cid" with
    // id 3.
    history->fieldByName("USER_PWD")->setAsString("c1");
    history->post();
    EXPECT_EQ(history->fieldByName("USER_ID")->asInteger(), 3);
    EXPECT_EQ(history->recordCount(), 1);
    // Walking backwards through rows with an empty key part.
    users->first();
    history->last();
    QStringList back;
    // Reaching the first row does not yet set bof(); the next prior() does. The loop therefore
    // still collects the row with the empty password before it ends.
    for (; !history->bof(); history->prior())
        back.append(history->fieldByName("USER_PWD")->asString());
    EXPECT_EQ(back, (QStringList{"a2", "a1", ""}));
}

TEST_F(TableTest, PendingEditIsPostedWhenChangedAndAbandonedWhenNot)
{
    auto users = table(QStringLiteral("users.DB"));
    users->addField("USER_NAME");
    users->addField("USER_ID");
    users->addField("USER_ACTIVE")->setDefaultValue(true);
    users->open();
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);

    // Each way of ending a pending edit, with a changed row: it is stored.
    const std::vector<std::pair<const char *, std::function<void(Table &)>>> moves = {
        {"first", [](Table &t) { t.first(); }},
        {"next", [](Table &t) { t.next(); }},
        {"prior", [](Table &t) { t.prior(); }},
        {"last", [](Table &t) { t.last(); }},
        {"setRecNo", [](Table &t) { t.setRecNo(0); }},
        {"findKey", [](Table &t) { t.findKey({"zzz"}); }},
        {"locate", [](Table &t) { t.locate("USER_ID", {99}); }},
        {"append", [](Table &t) { t.append(); t.cancel(); }},
        {"setFilter", [](Table &t) { t.setFilter("[USER_ID]>0"); t.setFilter(QString()); }},
        {"setFiltered", [](Table &t) { t.setFiltered(true); t.setFiltered(false); }},
        {"close", [](Table &t) { t.close(); t.open(); }},
    };
    // Each move stores a number of its own, 11 to 21 for the eleven entries, so a value left by an
    // earlier one cannot pass for a stored edit.
    int n = 10;
    for (const auto &move : moves) {
        ++n;
        users->findKey({"ann"});
        users->edit();
        users->fieldByName("USER_ID")->setAsInteger(n);
        move.second(*users);
        EXPECT_EQ(users->state(), Table::State::Browse) << move.first;
        ASSERT_TRUE(users->findKey({"ann"}));
        EXPECT_EQ(users->fieldByName("USER_ID")->asInteger(), n) << move.first;
    }
    // An unchanged new row is abandoned, even with defaults set.
    users->append();
    // Defaults do not count as a change; only values assigned afterwards do.
    EXPECT_FALSE(users->isModified());
    users->first();
    EXPECT_EQ(users->recordCount(), 2);
    // A changed new row is stored by the next move.
    users->append();
    users->fieldByName("USER_NAME")->setAsString("cid");
    // The move posts the new row, which carries the default of USER_ACTIVE although nothing
    // assigned it.
    users->last();
    EXPECT_EQ(users->recordCount(), 3);
    ASSERT_TRUE(users->findKey({"cid"}));
    EXPECT_TRUE(users->fieldByName("USER_ACTIVE")->asBoolean());
    // An unchanged edit is abandoned without a write.
    users->edit();
    users->next();
    EXPECT_EQ(users->state(), Table::State::Browse);
}

TEST_F(TableTest, EventsRunInOrder)
{
    auto profiles = table(QStringLiteral("profiles.DB"));
    QStringList log;
    // The position in names must equal the event's value, and AfterScroll must be the last one
    // logged. An event inserted before it needs its name at the same place, or the log shows wrong
    // names and the index runs past the array.
    for (int e = 0; e <= int(Table::Event::AfterScroll); ++e) {
        static const char *names[] = {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "BeforeInsert",
                                      "AfterInsert", "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                                      "BeforeCancel", "AfterCancel", "BeforeDelete", "AfterDelete", "AfterScroll"};
        const QString name = names[e];
        profiles->setHandler(Table::Event(e), [&log, name](Table &) { log.append(name); });
    }
    // Clears the log, runs one action and compares the events it raised, in order, so nothing
    // carries over from the step before.
    auto check = [&log](const char *expected, std::function<void()> action) {
        log.clear();
        action();
        EXPECT_EQ(log.join(","), QString::fromUtf8(expected));
    };
    // The table is empty, so no record becomes current and AfterScroll is missing.
    check("BeforeOpen,AfterOpen", [&] { profiles->open(); });
    check("BeforeInsert,AfterInsert", [&] { profiles->append(); });
    check("", [&] { profiles->fieldByName("PROF_DESCRIPTION")->setAsString("p1"); });
    check("BeforePost,AfterPost", [&] { profiles->post(); });
    check("BeforeEdit,AfterEdit", [&] { profiles->edit(); });
    // Cancelling brings the stored record back, which counts as a scroll and comes before
    // AfterCancel.
    check("BeforeCancel,AfterScroll,AfterCancel", [&] { profiles->cancel(); });
    // No edit() is called: assigning a field while browsing starts the edit by itself, hence the
    // first two events.
    check("BeforeEdit,AfterEdit,BeforePost,AfterPost", [&] { profiles->fieldByName("PROF_ID")->setAsInteger(4); profiles->post(); });
    check("BeforeInsert,AfterInsert,BeforePost,AfterPost,AfterScroll", [&] {
        profiles->append();
        profiles->fieldByName("PROF_DESCRIPTION")->setAsString("p2");
        profiles->first(); // posts first
    });
    // The following record becomes current before AfterDelete runs, so a handler for that event no
    // longer sees the deleted row.
    check("BeforeDelete,AfterScroll,AfterDelete", [&] { profiles->remove(); });
    check("BeforeClose,AfterClose", [&] { profiles->close(); });
}

TEST_F(TableTest, AfterInsertSeesTheDefaultsAndItsValuesAreStored)
{
    auto profiles = table(QStringLiteral("profiles.DB"));
    profiles->addField("PROF_DESCRIPTION");
    profiles->addField("PROF_ID");
    profiles->addField("MUST_CHANGE_PWD");
    profiles->addField("HIDE_DISABLE_MENU")->setDefaultValue(0);
    // Tells three outcomes apart: -1 means the handler did not run, -2 that the field was still
    // empty, and 0 that the default was already in place.
    int seenDefault = -1;
    profiles->setHandler(Table::Event::AfterInsert, [&](Table &t) {
        seenDefault = t.fieldByName("HIDE_DISABLE_MENU")->isNull() ? -2 : t.fieldByName("HIDE_DISABLE_MENU")->asInteger();
        // A value set by the handler belongs to the new row like one typed in, and must reach the
        // store with it.
        t.fieldByName("MUST_CHANGE_PWD")->setAsBoolean(true);
    });
    profiles->open();
    profiles->append();
    EXPECT_EQ(seenDefault, 0);
    profiles->fieldByName("PROF_DESCRIPTION")->setAsString("Vendas");
    profiles->post();
    // Reopened so that the values below are read from the store.
    profiles->close();
    profiles->open();
    EXPECT_TRUE(profiles->fieldByName("MUST_CHANGE_PWD")->asBoolean());
    EXPECT_EQ(profiles->fieldByName("HIDE_DISABLE_MENU")->asInteger(), 0);
    EXPECT_FALSE(profiles->fieldByName("HIDE_DISABLE_MENU")->isNull());
}

TEST_F(TableTest, AbortInBeforePostKeepsTheEditAndStoresNothing)
{
    auto users = table(QStringLiteral("users.DB"));
    bool abort = true;
    users->setHandler(Table::Event::BeforePost, [&](Table &) {
        // Switched off later, so that the same pending row can be posted without changing the
        // handler.
        if (abort)
            throw EAbort();
    });
    users->open();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("ann");
    // The abort reaches the caller as EAbort and not as an engine error, so callers can tell a
    // refusal by a handler from a failure of the store.
    EXPECT_THROW(users->post(), EAbort);
    EXPECT_EQ(users->state(), Table::State::Insert);
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "ann");
    // The aborted post must not leave a transaction open, or later writes would silently become
    // part of it.
    EXPECT_FALSE(db->inTransaction());
    abort = false;
    users->post();
    EXPECT_EQ(users->recordCount(), 1);
}

TEST_F(TableTest, AbortInBeforeDeleteLeavesRowAndCascadeUntouched)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);
    odb::DataSource dsUsers;
    dsUsers.setDataSet(users.get());
    auto rights = table(QStringLiteral("uaccess.db"));
    rights->open();
    // Two rights rows for "ann" with id 1 and one for "bob" with id 2.
    for (int id : {1, 1, 2}) {
        rights->append();
        rights->fieldByName("USER_ID")->setAsInteger(id);
        rights->post();
    }
    odb::Query cascade;
    cascade.setDatabaseName("dbTest");
    // The parameter :USER_ID takes its value from the field of that name in the current row of
    // users.
    cascade.setDataSource(&dsUsers);
    cascade.setSql({"delete From UAccess", "Where USER_ID=:USER_ID"});
    bool answerYes = false;
    QStringList log;
    users->setHandler(Table::Event::BeforeDelete, [&](Table &t) {
        log.append("ask " + t.fieldByName("USER_NAME")->asString());
        if (!answerYes)
            throw EAbort();
        // Has to run before the delete: "ann" is still current here, so the parameter is 1.
        // Afterwards it would be the id of the next user.
        cascade.execSql();
    });
    users->setHandler(Table::Event::AfterDelete, [&](Table &) { log.append("deleted"); });
    users->findKey({"ann"});
    EXPECT_THROW(users->remove(), EAbort);
    EXPECT_EQ(users->recordCount(), 2);
    EXPECT_EQ(rights->recordCount(), 3);
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "ann");

    // A failure after the cascade ran rolls the cascade back too.
    answerYes = true;
    users->setHandler(Table::Event::BeforeDelete, [&](Table &) {
        cascade.execSql();
        throw EDBEngineError(StoreFailure, "disk trouble");
    });
    EXPECT_THROW(users->remove(), EDBEngineError);
    // The cascade had removed both rows of "ann". Having 3 again shows that the handler's
    // statement and the delete share one transaction.
    EXPECT_EQ(rights->recordCount(), 3);
    EXPECT_EQ(users->recordCount(), 2);

    users->setHandler(Table::Event::BeforeDelete, [&](Table &) { cascade.execSql(); });
    users->remove();
    EXPECT_EQ(log.last(), "deleted");
    EXPECT_EQ(users->recordCount(), 1);
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "bob"); // the next row is current
    // Of the 3 rights rows the two of "ann" are gone, and the one of "bob" stays.
    EXPECT_EQ(rights->recordCount(), 1);
    users->remove();
    EXPECT_TRUE(users->isEmpty());
    EXPECT_TRUE(users->eof());
    // With no current row, a delete is an error and not a silent no-op.
    EXPECT_THROW(users->remove(), EDBEngineError);
}

TEST_F(TableTest, CalculatedAndLookupFields)
{
    auto profiles = table(QStringLiteral("profiles.DB"));
    profiles->open();
    profiles->append();
    profiles->fieldByName("PROF_DESCRIPTION")->setAsString("Vendas");
    profiles->fieldByName("PROF_ID")->setAsInteger(5);
    profiles->post();
    profiles->first();

    auto users = table(QStringLiteral("users.DB"));
    users->addField("USER_NAME");
    users->addField("USER_ACTIVE");
    users->addField("PROFILE_ID");
    // The row's PROFILE_ID is looked up as PROF_ID in profiles, and the field shows
    // PROF_DESCRIPTION from the row found, up to 30 characters.
    Field *profile = users->addLookupField("PROFILE", 30, "PROFILE_ID", profiles.get(), "PROF_ID", "PROF_DESCRIPTION");
    Field *active = users->addCalculatedField("CalcUserActive", FieldType::String, 3);
    int calcRuns = 0;
    users->setHandler(Table::Event::CalcFields, [&](Table &t) {
        ++calcRuns;
        // "Nao!" is one character longer than the field on purpose, to show that calculated texts
        // are cut as well.
        t.fieldByName("CalcUserActive")->setAsString(t.fieldByName("USER_ACTIVE")->asBoolean() ? "Sim" : "Nao!");
    });
    users->open();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("ann");
    users->fieldByName("PROFILE_ID")->setAsInteger(5);
    EXPECT_EQ(profile->asString(), "Vendas"); // follows the key as it changes
    users->post();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("bob");
    users->fieldByName("USER_ACTIVE")->setAsBoolean(true);
    users->post();

    users->first();
    EXPECT_EQ(profile->asString(), "Vendas");
    EXPECT_EQ(active->asString(), "Nao"); // cut to 3
    users->next();
    // PROFILE_ID was left empty for "bob", so there is nothing to look up and the field reads as
    // empty.
    EXPECT_EQ(profile->asString(), "");
    EXPECT_EQ(active->asString(), "Sim");
    EXPECT_THROW(active->setAsString("x"), EDBEngineError); // only inside CalcFields
    EXPECT_GT(calcRuns, 0);

    // Grid rows: computed for the asked row, current record unchanged.
    const QStringList row0 = users->displayTextsAt(0, {users->fieldByName("USER_NAME"), profile, active});
    EXPECT_EQ(row0, (QStringList{"ann", "Vendas", "Nao"}));
    // Computing row 0 must restore the current record and its calculated values, or drawing a grid
    // would disturb the row being worked on.
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "bob");
    EXPECT_EQ(active->asString(), "Sim");
    // A row number past the end gives an empty list, not an error.
    EXPECT_TRUE(users->displayTextsAt(5, {profile}).isEmpty());
    EXPECT_EQ(profiles->fieldByName("PROF_ID")->asInteger(), 5); // the lookup table did not move
}

TEST_F(TableTest, DataSourcesAreToldOfRecordAndFieldChanges)
{
    auto users = table(QStringLiteral("users.DB"));
    odb::DataSource a;
    odb::DataSource b;
    a.setDataSet(users.get());
    b.setDataSet(users.get());
    int recordChanges = 0;
    int stateChanges = 0;
    QStringList fieldChanges;
    // A null field means that the whole record may have changed; otherwise the pointer names the
    // one field that was assigned.
    QObject::connect(&a, &DataSource::dataChanged, [&](Field *f) {
        if (f)
            fieldChanges.append(f->fieldName());
        else
            ++recordChanges;
    });
    int bChanges = 0;
    QObject::connect(&b, &DataSource::dataChanged, [&](Field *) { ++bChanges; });
    QObject::connect(&a, &DataSource::stateChanged, [&] { ++stateChanges; });
    users->open();
    EXPECT_GT(stateChanges, 0);
    EXPECT_GT(recordChanges, 0);
    addUser(*users, "ann", 1);
    // One notice for each assignment made by addUser, in the order it makes them.
    EXPECT_EQ(fieldChanges, (QStringList{"USER_NAME", "USER_ID"}));
    // The second source hears the same two field changes and record changes as well, so the total
    // is above 2.
    EXPECT_GT(bChanges, 2);
    // Reset so that the next check counts the notices of a single move.
    recordChanges = 0;
    users->first();
    EXPECT_EQ(recordChanges, 1);
    // A bound control's first change starts an edit through its data source.
    EXPECT_TRUE(a.edit());
    EXPECT_EQ(users->state(), Table::State::Edit);
    users->cancel();
    a.setAutoEdit(false);
    // With automatic editing off, the source refuses to start an edit and says so by its result; a
    // control must then leave the row alone.
    EXPECT_FALSE(a.edit());
}

TEST_F(TableTest, TableSeesWritesOfStatementsAndOtherTables)
{
    auto users = table(QStringLiteral("users.DB"));
    auto other = table(QStringLiteral("users.DB"));
    users->open();
    other->open();
    addUser(*users, "ann", 1);
    // The count takes in the other table's new row without a refresh.
    EXPECT_EQ(other->recordCount(), 1);
    other->first();
    EXPECT_EQ(other->fieldByName("USER_NAME")->asString(), "ann");
    users->edit();
    users->fieldByName("USER_ID")->setAsInteger(7);
    users->post();
    // The record already loaded is not replaced by itself when another table changes the row;
    // refresh() reads it again.
    other->refresh();
    EXPECT_EQ(other->fieldByName("USER_ID")->asInteger(), 7);
    users->remove();
    other->refresh();
    EXPECT_TRUE(other->isEmpty());
    EXPECT_TRUE(other->eof());
}

TEST_F(TableTest, DatabaseCloseClosesItsTables)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("ann");
    // Closing the database posts the pending row, closes its tables and gives up the alias, so the
    // table can open again only after db does.
    db->close();
    EXPECT_FALSE(users->isOpen());
    EXPECT_FALSE(odb::Session::instance().isAlias("dbTest"));
    db->open();
    users->open();
    EXPECT_EQ(users->recordCount(), 1); // the pending row was posted on close
    // Deleting the alias closes the tables too. The table finds its database by name on each open,
    // so the next attempt fails with that name in the message.
    odb::Session::instance().deleteAlias("dbTest");
    EXPECT_FALSE(users->isOpen());
    try {
        users->open();
        FAIL();
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), NotFound);
        EXPECT_TRUE(e.message().contains("dbTest"));
    }
}

TEST_F(TableTest, DeletingANewRowAbandonsItAndOrderCanChangeWhileOpen)
{
    auto users = table(QStringLiteral("users.DB"));
    users->open();
    addUser(*users, "bob", 1);
    addUser(*users, "ann", 2);
    users->append();
    users->fieldByName("USER_NAME")->setAsString("cid");
    users->remove(); // a row not yet stored is only abandoned
    EXPECT_EQ(users->state(), Table::State::Browse);
    EXPECT_EQ(users->recordCount(), 2);

    // Takes effect on the open table. "bob" has id 1 and "ann" id 2, the reverse of the order by
    // name.
    users->setIndexFieldNames("USER_ID");
    EXPECT_EQ(walk(*users), (QStringList{"bob", "ann"}));
    // An empty list of fields goes back to the order of the primary key.
    users->setIndexFieldNames(QString());
    EXPECT_EQ(walk(*users), (QStringList{"ann", "bob"}));
    EXPECT_THROW(users->setIndexFieldNames("NOPE"), EDBEngineError);
    // Walking back from the end after a forward walk.
    users->last();
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "bob");
    users->prior();
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "ann");
}

// Inner levels are savepoints: one that fails leaves the outer transaction
// and the levels committed before it as they were, also when a failed
// statement has left the transaction refusing everything but a rollback.
TEST_F(TableTest, InnerLevelsCommitWithTheOuterOneAndRollBackAlone)
{
    auto users = table("users.DB");
    users->open();
    Store &store = db->store();
    // Runs the work in a write level of its own and then throws, so the level rolls back after the
    // work itself has succeeded.
    auto failing = [&](const std::function<void()> &work) {
        EXPECT_THROW(store.write([&] {
            work();
            throw EDBEngineError(InvalidRequest, "stop");
        }), EDBEngineError);
    };
    store.write([&] {
        addUser(*users, "ana", 2);
        // A level that succeeds is kept for now; whether it lasts depends on the level around it.
        store.write([&] { addUser(*users, "bia", 3); });
        failing([&] { addUser(*users, "caio", 4); });
        store.write([&] { addUser(*users, "davi", 5); });
        EXPECT_THROW(store.write([&] {
            // This level succeeds, but the one around it fails on the duplicate key below, so
            // "eva" is rolled back with it.
            store.write([&] { addUser(*users, "eva", 6); });
            Statement twice(store, "INSERT INTO Users (USER_NAME, USER_ID) VALUES ('ana', 7)");
            twice.step(); // a key violation
        }), EDBEngineError);
        // The outer transaction must still accept writes after two of its inner levels have
        // failed.
        addUser(*users, "fabio", 8);
    });
    EXPECT_EQ(walk(*users), (QStringList{"ana", "bia", "davi", "fabio"}));

    failing([&] {
        // Succeeds inside a level that fails, so "gil" must not remain.
        store.write([&] { addUser(*users, "gil", 9); });
    });
    EXPECT_EQ(walk(*users), (QStringList{"ana", "bia", "davi", "fabio"}));
}

// A statement that fails inside a transaction and is caught there: the
// commit either keeps the transaction's other writes or fails; it never
// reports success for writes the store has dropped.
TEST_F(TableTest, ACommitAfterACaughtFailureKeepsTheOtherWritesOrFails)
{
    auto users = table("users.DB");
    users->open();
    Store &store = db->store();
    addUser(*users, "ana", 2);
    bool committed = false;
    try {
        store.write([&] {
            addUser(*users, "bia", 3);
            try {
                Statement twice(store, "INSERT INTO Users (USER_NAME, USER_ID) VALUES ('ana', 7)");
                // Caught inside the transaction and without a level of its own, so nothing is
                // rolled back to a savepoint before the commit.
                twice.step(); // a key violation
            } catch (const EDBEngineError &) {
            }
        });
        // Reached only when write() returned normally, that is, when it reported success.
        committed = true;
    } catch (const EDBEngineError &) {
    }
    // Either outcome passes as long as the report is true. SQLite keeps the other writes after a
    // failed statement, while PostgreSQL aborts the whole transaction and answers a later COMMIT
    // with a rollback.
    EXPECT_EQ(walk(*users).contains("bia"), committed);
}

// Another workstation's commit (it moves the store's mark, as every
// writer through the engine does) shows in a walk on a server that has
// already read the rows ahead. The file store's twin is in database_test.
TEST_F(TableTest, AWalkOnAServerSeesAnotherWorkstationsCommit)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "server only; DatabaseTest.AWalkSeesWritesMadeWhileItRuns covers the file store";
    auto rights = table("uaccess.db");
    rights->open();
    // One transaction around all 600 rows saves a commit for each.
    db->startTransaction();
    for (int i = 0; i < 600; ++i) {
        rights->append();
        rights->fieldByName("USER_ID")->setAsInteger(i);
        rights->post();
    }
    db->commit();

    // On a server the fixture's path is the connection text. These two byte arrays must outlive
    // the call below, which takes pointers into them.
    const QByteArray uri = dir.path().toUtf8();
    const QByteArray secret = password.toUtf8();
    const char *keys[] = {"dbname", "password", nullptr};
    const char *values[] = {uri.constData(), secret.constData(), nullptr};
    // The last argument lets libpq expand the value of dbname as a complete connection string
    // instead of taking it for a plain name.
    PGconn *other = PQconnectdbParams(keys, values, 1);
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    // A walk to the end before makes first() read every row ahead at once.
    for (rights->first(); !rights->eof(); rights->next()) {
    }
    QList<int> seen;
    for (rights->first(); !rights->eof(); rights->next()) {
        const int id = rights->fieldByName("USER_ID")->asInteger();
        seen.append(id);
        // Row 550 lies well ahead of the cursor, so by now it has been read ahead with its old
        // value.
        if (id == 300) {
            // PQexec returns the result of the last statement, the SELECT, hence PGRES_TUPLES_OK.
            // The mark moves after the COMMIT, so a reader that notices it can already see the
            // changed row.
            PGresult *r = PQexec(other, "BEGIN; UPDATE uaccess SET user_id = 9999 WHERE user_id = 550;"
                                        " COMMIT; SELECT nextval('ostrel_generation')");
            EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(other);
            PQclear(r);
            QThread::msleep(5); // longer than a row read ahead may be kept unchecked
        }
    }
    PQfinish(other);
    EXPECT_FALSE(seen.contains(550));
    EXPECT_TRUE(seen.contains(9999)); // updated in place: same rowid, same position
    // No row is lost or seen twice when the rows ahead are read again in the middle of the walk.
    EXPECT_EQ(seen.size(), 600);
}
