/*
 * Exercises the user administration module against a real store: field layout, statement texts,
 * defaults, identifiers, profile changes, cascaded deletions and display texts. Changes go in
 * through table calls such as append, edit, post and remove, and most results are read back by
 * separate SQL, so the tests compare what was stored and not just the row held in memory. The
 * current row of a table decides what an edit or deletion acts on, so tests position it first, and
 * an answer must be queued in the scripted dialogs before a deletion that asks a question. Two
 * derived fixtures add rows whose exact numbers the later expectations rely on.
 */
#include "store/dmOstrel.h"

#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/exception.h"
#include "tests/support/modulefixture.h"
#include "tests/support/refusingtrigger.h"
#include "texts/catalog.h"

#include <gtest/gtest.h>

namespace {

using odb::Table;

// Keeps the order of the table's own field list, so comparing the result with a literal list
// catches a moved field as well as a lost or added one.
QStringList fieldNames(const Table *table)
{
    QStringList names;
    for (const odb::Field *field : table->fields())
        names << field->fieldName();
    return names;
}

// Accented texts such as "usuário" take more than one byte per letter in UTF-8; read as Latin-1
// they would turn into other characters and never match.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

class TUsersTest : public ModuleFixture
{
protected:
    // Both accessors give the field of the table's current row, so a test has to move to a row, or
    // append one, before reading a value through them.
    odb::Field *userField(const char *name) { return module->tblUsers->fieldByName(QLatin1String(name)); }
    odb::Field *profField(const char *name) { return module->tblProfiles->fieldByName(QLatin1String(name)); }

    // A rights row's AUTHORIZED: 1 true, 0 false, -1 empty.
    int rightOf(const char *table, const char *owner, int ownerId, int menuId)
    {
        // The first call fills %1 and %2 together, and each later one fills the lowest marker
        // left. For UAccess, USER_ID, 2 and 1 the text becomes "Select AUTHORIZED From UAccess
        // Where USER_ID=2 And MENU_ID=1".
        const QVariant value = scalar(QStringLiteral("Select AUTHORIZED From %1 Where %2=%3 And MENU_ID=%4")
                          .arg(QLatin1String(table), QLatin1String(owner))
                          .arg(ownerId)
                          .arg(menuId));
        // Null is tested first because toBool turns a null value into false, which would make an
        // empty right look like a denied one.
        return value.isNull() ? -1 : value.toBool() ? 1 : 0;
    }
};

// --- Shape of the module ---------------------------------------------------

TEST_F(TUsersTest, FieldsInDeclaredOrder)
{
    // The lookup field PROFILE and the calculated CalcUserActive hold places among the stored
    // fields, so their position is part of what is compared.
    EXPECT_EQ(fieldNames(module->tblUsers),
              QStringList({"USER_NAME", "USER_ID", "REAL_NAME", "LAST_PWD_CHANGE",
                           "EXPIRATION_DATE", "USER_EXPIRE", "USER_ACTIVE", "PROFILE_ID",
                           "PROFILE", "CalcUserActive", "USER_PWD"}));
    EXPECT_EQ(fieldNames(module->tblProfiles),
              QStringList({"PROF_DESCRIPTION", "PROF_ID", "INTERVAL_CHANGE_PWD",
                           "MUST_CHANGE_PWD", "HIDE_DISABLE_MENU", "ItemNotAutorized",
                           "CalcMustChangePwd"}));
    EXPECT_EQ(fieldNames(module->tblProgs),
              QStringList({"MENU_NAME", "MENU_ID", "MENU_CAPTION", "MENU_LEVEL", "MENU_PARENT"}));
    EXPECT_EQ(fieldNames(module->tblHistory), QStringList({"USER_ID", "CHANGE_DATE", "USER_PWD"}));
    EXPECT_EQ(fieldNames(module->tblUAccess), QStringList({"USER_ID", "MENU_ID", "AUTHORIZED"}));
    EXPECT_EQ(fieldNames(module->tblPAccess), QStringList({"PROF_ID", "MENU_ID", "AUTHORIZED"}));

    // PROFILE and CalcUserActive are derived for display. The size of 3 fits the two texts
    // expected further down, "Sim" and "Não", and the 20 of ItemNotAutorized leaves room for
    // "Desabilitado" with its 12 letters.
    EXPECT_EQ(userField("PROFILE")->fieldKind(), odb::FieldKind::Lookup);
    EXPECT_EQ(userField("PROFILE")->size(), 30);
    EXPECT_EQ(userField("CalcUserActive")->fieldKind(), odb::FieldKind::Calculated);
    EXPECT_EQ(userField("CalcUserActive")->size(), 3);
    EXPECT_EQ(profField("ItemNotAutorized")->size(), 20);
    EXPECT_EQ(profField("CalcMustChangePwd")->size(), 3);
    EXPECT_EQ(profField("INTERVAL_CHANGE_PWD")->editFormat(), QStringLiteral("00"));
    EXPECT_EQ(profField("INTERVAL_CHANGE_PWD")->displayFormat(), u8("a cada 00 dias"));
}

TEST_F(TUsersTest, TablesNameTheirFilesAndDetailFollowsUsers)
{
    EXPECT_EQ(module->tblUsers->tableName(), QStringLiteral("users.DB"));
    EXPECT_EQ(module->tblProfiles->tableName(), QStringLiteral("profiles.DB"));
    EXPECT_EQ(module->tblProgs->tableName(), QStringLiteral("progs.DB"));
    EXPECT_EQ(module->tblHistory->tableName(), QStringLiteral("history.db"));
    EXPECT_EQ(module->tblUAccess->tableName(), QStringLiteral("uaccess.db"));
    EXPECT_EQ(module->tblPAccess->tableName(), QStringLiteral("paccess.db"));
    // History is the detail of Users: USER_ID, first in the index, ties its rows to the current
    // account, and USER_PWD orders the rows inside that account.
    EXPECT_EQ(module->tblHistory->masterSource(), module->dsUsers);
    EXPECT_EQ(module->tblHistory->indexFieldNames(), QStringLiteral("USER_ID;USER_PWD"));
    EXPECT_EQ(module->dsUsers->dataSet(), module->tblUsers);
    EXPECT_EQ(module->dsPAccess->dataSet(), module->tblPAccess);
}

TEST(TUsersCreation, DesignDatabaseNameAndClosedTables)
{
    // Built without the fixture, so nothing has named a database or opened a table yet and the
    // values seen are those the constructor leaves.
    TUsers users;
    EXPECT_EQ(users.tblUsers->databaseName(), QStringLiteral("dbUsers1"));
    EXPECT_EQ(users.tblPAccess->databaseName(), QStringLiteral("dbUsers1"));
    EXPECT_FALSE(users.tblUsers->isOpen());
    EXPECT_EQ(users.tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->displayFormat(),
              u8("a cada 00 dias"));
}

TEST(TUsersCreation, TakesItsDisplayFormatFromTheChosenCatalog)
{
    ASSERT_TRUE(Catalog::setLanguage(QStringLiteral("en")));
    TUsers users;
    // The language is shared by the whole process, so it goes back before the expectation runs.
    // The English text must still be there afterwards, which shows that the module takes its
    // format while it is constructed and doesn't follow later changes.
    Catalog::setLanguage(QStringLiteral("pt_BR"));
    EXPECT_EQ(users.tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->displayFormat(),
              QStringLiteral("every 00 days"));
}

TEST(TUsersCreation, DestroyingThePublishedModuleClearsUsers)
{
    // Held by pointer so that the test picks the moment of destruction. Users still holds the
    // module's address when reset runs, and the module has to clear it, or code testing Users for
    // null would go on to use a destroyed object.
    auto module = std::make_unique<TUsers>();
    Users = module.get();
    module.reset();
    EXPECT_EQ(Users, nullptr);
}

TEST_F(TUsersTest, StatementTextsAndBindings)
{
    // Pairs a statement with the data source that supplies its parameter; a wrong source would
    // make a correct text act on the identifier of another table's row.
    struct Case {
        odb::Query *query;
        odb::DataSource *source;
        QStringList lines;
    };
    // Lines are compared exactly, down to the blank after "Update UAccess". In the last statement
    // :USER_ID appears twice: the inner one finds the account's profile, the outer one limits
    // which rights rows are written. Without the outer condition the rows of every other account
    // would be set too, and to null, since the inner select finds nothing for them.
    const Case cases[] = {
        {module->ProfNull, module->dsProfiles,
         {"Update Users", "Set PROFILE_ID=0", "Where PROFILE_ID=:PROF_ID"}},
        {module->DelUserFromUAccess, module->dsUsers, {"delete From UAccess", "Where USER_ID=:USER_ID"}},
        {module->DelProgsFromUAccess, module->dsProgs, {"delete From UAccess", "Where MENU_ID=:MENU_ID"}},
        {module->DelProfsFromPAccess, module->dsProfiles, {"delete From PAccess", "Where PROF_ID=:PROF_ID"}},
        {module->DelProgsFromPAccess, module->dsProgs, {"delete From PAccess", "Where MENU_ID=:MENU_ID"}},
        {module->DelUHistory, module->dsUsers, {"delete From History", "Where USER_ID=:USER_ID"}},
        {module->UpdateUFromProfile, module->dsUsers,
         {"Update UAccess ",
          "Set AUTHORIZED = (Select PAccess.AUTHORIZED",
          "                 From PAccess, Users",
          "                 Where PAccess.MENU_ID=UAccess.MENU_ID AND",
          "                       Users.PROFILE_ID=PAccess.PROF_ID   AND",
          "                       Users.USER_ID=UAccess.USER_ID  AND",
          "                       Users.USER_ID=:USER_ID)",
          "Where USER_ID=:USER_ID"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.query->sql(), c.lines) << qPrintable(c.query->objectName());
        EXPECT_EQ(c.query->dataSource(), c.source) << qPrintable(c.query->objectName());
    }
    // No source feeds this query, so it doesn't depend on the current row of a table.
    EXPECT_EQ(module->GenerateId->dataSource(), nullptr);
}

TEST_F(TUsersTest, OpeningUsersBindsEveryStatementToItsDatabase)
{
    // A statement left on another database name would run its deletes and updates apart from the
    // tables it serves, so all eight are checked against the one name.
    for (odb::Query *query : {module->GenerateId, module->ProfNull, module->DelUserFromUAccess,
                              module->DelProgsFromUAccess, module->DelProfsFromPAccess,
                              module->DelProgsFromPAccess, module->DelUHistory,
                              module->UpdateUFromProfile})
        EXPECT_EQ(query->databaseName(), QLatin1String(kDatabaseName)) << qPrintable(query->objectName());
}

// --- Defaults and identifiers -------------------------------------------

TEST_F(TUsersTest, NewRowsStartWithTheirDefaults)
{
    addUser(QStringLiteral("ana"));
    // Moving to the row after storing it makes the checks read the saved defaults.
    goToUser(QStringLiteral("ana"));
    EXPECT_FALSE(userField("USER_EXPIRE")->asBoolean());
    // Tells a stored false from an empty value, which the check before it can't be relied on to
    // do.
    EXPECT_FALSE(userField("USER_EXPIRE")->isNull());
    EXPECT_TRUE(userField("USER_ACTIVE")->asBoolean());
    EXPECT_EQ(userField("PROFILE_ID")->value(), QVariant(0));

    addProfile(QStringLiteral("Vendas"));
    goToProfile(QStringLiteral("Vendas"));
    EXPECT_TRUE(profField("MUST_CHANGE_PWD")->asBoolean());
    EXPECT_EQ(profField("HIDE_DISABLE_MENU")->value(), QVariant(0));
    EXPECT_TRUE(profField("INTERVAL_CHANGE_PWD")->isNull());

    // AUTHORIZED is not set before the post, so the 0 expected below means that false was written
    // as a default; an empty value would give -1. MENU_LEVEL is the counterpart: it has no default
    // and stays null.
    const int menu = addProg(QStringLiteral("mnuFile"));
    module->tblUAccess->append();
    module->tblUAccess->fieldByName(QStringLiteral("USER_ID"))->setAsInteger(2);
    module->tblUAccess->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menu);
    module->tblUAccess->post();
    EXPECT_EQ(rightOf("UAccess", "USER_ID", 2, menu), 0);
    EXPECT_TRUE(scalar(QStringLiteral("Select MENU_LEVEL From Progs")).isNull());
}

TEST_F(TUsersTest, ANewProfileAlwaysStartsWithMustChangePassword)
{
    profField("MUST_CHANGE_PWD")->setDefaultValue(false); // the handler still wins
    // Nothing is posted here: the value has to be in place as soon as append returns, and cancel
    // drops the unfinished row.
    module->tblProfiles->append();
    EXPECT_TRUE(profField("MUST_CHANGE_PWD")->asBoolean());
    module->tblProfiles->cancel();
}

TEST_F(TUsersTest, FirstIdentifiersAfterSetup)
{
    EXPECT_EQ(addUser(QStringLiteral("ana")), 2); // master holds 1
    // Each table counts for itself, so the empty Profiles and Progs begin at 1 although Users has
    // already reached 2.
    EXPECT_EQ(addProfile(QStringLiteral("Vendas")), 1);
    EXPECT_EQ(addProg(QStringLiteral("mnuFile")), 1);
    EXPECT_EQ(addProg(QStringLiteral("mnuEdit")), 2);
}

TEST_F(TUsersTest, EditingKeepsTheIdentifier)
{
    ASSERT_EQ(addProfile(QStringLiteral("Vendas")), 1);
    // A second profile raises the greatest identifier to 2. If storing an edit assigned a fresh
    // one, Vendas would come back as 3 and not as 1.
    addProfile(QStringLiteral("Compras"));
    goToProfile(QStringLiteral("Vendas"));
    module->tblProfiles->edit();
    profField("INTERVAL_CHANGE_PWD")->setAsInteger(30);
    module->tblProfiles->post();
    goToProfile(QStringLiteral("Vendas"));
    EXPECT_EQ(profField("PROF_ID")->asInteger(), 1);

    goToUser(QStringLiteral("master"));
    module->tblUsers->edit();
    userField("REAL_NAME")->setAsString(QStringLiteral("Master"));
    module->tblUsers->post();
    // The query selects USER_ID itself, so count returns that value here and not a number of rows.
    EXPECT_EQ(count(QStringLiteral("Select USER_ID From Users Where USER_NAME='master'")), 1);
}

// The next identifier is the greatest stored one plus one. With 2 and 3 in use, deleting u3 leaves
// 2 as the greatest and 3 is given again; deleting u2 leaves 3, so the new row gets 4 and the gap
// at 2 stays.
TEST_F(TUsersTest, OnlyTheGreatestFreedIdentifierIsGivenAgain)
{
    struct Case {
        const char *deleted;
        int expectedNewId;
    };
    const Case cases[] = {{"u3", 3}, {"u2", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted);
        // Plain SQL clears the previous case without the question and the cascade of a table
        // deletion. The table doesn't learn of it by itself, hence the refresh; both are needed
        // for u2 to start at 2 again.
        exec(QStringLiteral("Delete From Users Where USER_NAME<>'master'"));
        module->tblUsers->refresh();
        ASSERT_EQ(addUser(QStringLiteral("u2")), 2);
        ASSERT_EQ(addUser(QStringLiteral("u3")), 3);
        goToUser(QLatin1String(c.deleted));
        scripted->answerMessages({MbYes});
        module->tblUsers->remove();
        EXPECT_EQ(addUser(QStringLiteral("new")), c.expectedNewId);
    }
}

TEST_F(TUsersTest, KeyCollisionFailsAndTheNextAttemptAssignsAgain)
{
    addProfile(QStringLiteral("Vendas"));
    module->tblProfiles->append();
    profField("PROF_DESCRIPTION")->setAsString(QStringLiteral("Vendas"));
    // A try block is used because EXPECT_THROW would check only the type of the error, and the
    // code matters here: the refusal has to be a key violation.
    try {
        module->tblProfiles->post();
        FAIL() << "duplicate description stored";
    } catch (const odb::EDBEngineError &error) {
        EXPECT_EQ(error.errorCode(), odb::KeyViolation);
    }
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From Profiles")), 1);
    // The row is still being inserted; a new description stores it.
    ASSERT_EQ(module->tblProfiles->state(), Table::State::Insert);
    // The failed attempt uses up no identifier. The greatest stored one is still 1, so this post
    // must give 2.
    profField("PROF_DESCRIPTION")->setAsString(QStringLiteral("Compras"));
    module->tblProfiles->post();
    EXPECT_EQ(profField("PROF_ID")->asInteger(), 2);
}

// Two connections stand for two processes: each reads the greatest
// identifier when it stores, inside its own write transaction.
TEST_F(TUsersTest, TwoConnectionsNeverShareAnIdentifier)
{
    // A second connection to the same directory under its own name, so both modules work on the
    // same rows without sharing a transaction.
    odb::Database other;
    other.setDatabaseName(QStringLiteral("dbTestOther"));
    other.setDriverName(QStringLiteral("STANDARD"));
    other.setParams({QStringLiteral("PATH=") + store->dir()});
    other.open();
    TUsers second;
    // Has to come before the tables open, since the name decides which connection they use.
    second.setDatabaseName(QStringLiteral("dbTestOther"));
    second.tblProfiles->open();
    second.tblUsers->open();

    module->tblUsers->append();
    userField("USER_NAME")->setAsString(QStringLiteral("first"));
    // Both rows are begun before either is stored. If the identifier were taken at append, both
    // would get 2; taken at post, the first gets 2 and the second 3. With master that makes three
    // distinct values.
    second.tblUsers->append();
    second.tblUsers->fieldByName(QStringLiteral("USER_NAME"))->setAsString(QStringLiteral("second"));
    module->tblUsers->post();
    second.tblUsers->post();

    EXPECT_EQ(userField("USER_ID")->asInteger(), 2);
    EXPECT_EQ(second.tblUsers->fieldByName(QStringLiteral("USER_ID"))->asInteger(), 3);
    EXPECT_EQ(count(QStringLiteral("Select Count(Distinct USER_ID) From Users")), 3);
    // The tables are closed before the connection they read through.
    second.tblUsers->close();
    second.tblProfiles->close();
    other.close();
}

// --- Profile change --------------------------------------------------------

class ProfileChangeTest : public TUsersTest
{
protected:
    void SetUp() override
    {
        TUsersTest::SetUp();
        // The rights below are attached to profiles 3 and 5 by number, so setup stops at once if
        // the identifiers don't come out as 1 to 5.
        for (int i = 1; i <= 5; ++i)
            ASSERT_EQ(addProfile(QStringLiteral("P%1").arg(i)), i);
        m1 = addProg(QStringLiteral("m1"));
        m2 = addProg(QStringLiteral("m2"));
        m3 = addProg(QStringLiteral("m3"));
        addPAccess(3, m1, true);
        addPAccess(3, m2, false);
        addPAccess(3, m3, true);
        addPAccess(5, m1, false);
        addPAccess(5, m2, true); // profile 5 has no row for m3
        user = addUser(QStringLiteral("ana"), 3);
        other = addUser(QStringLiteral("bia"), 3);
        // Every right starts as true, which deliberately differs from profile 3, where m2 is
        // false. Any needless copy of the profile's rights would therefore show up as m2 dropping
        // to 0.
        for (int owner : {user, other}) {
            addUAccess(owner, m1, true);
            addUAccess(owner, m2, true);
            addUAccess(owner, m3, true);
        }
    }

    // Identifiers filled in by SetUp: three menus, then the accounts ana and bia. The second
    // account serves as a control that must stay untouched.
    int m1 = 0, m2 = 0, m3 = 0, user = 0, other = 0;
};

TEST_F(ProfileChangeTest, FromThreeToFiveCopiesProfileFiveRights)
{
    goToUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    userField("PROFILE_ID")->setAsInteger(5);
    module->tblUsers->post();

    // Profile 5 holds false for m1 and true for m2, giving 0 and 1. It has no row for m3, so the
    // inner select finds nothing and the right becomes null, which reads as -1. The old value of 1
    // must not survive there.
    EXPECT_EQ(rightOf("UAccess", "USER_ID", user, m1), 0);
    EXPECT_EQ(rightOf("UAccess", "USER_ID", user, m2), 1);
    EXPECT_EQ(rightOf("UAccess", "USER_ID", user, m3), -1);
    // Only that account's rows change.
    for (int menu : {m1, m2, m3})
        EXPECT_EQ(rightOf("UAccess", "USER_ID", other, menu), 1);
}

// Regression: the rights were re-derived after the profile change had
// committed, so a failure there left the new profile with the old rights.
TEST_F(ProfileChangeTest, AFailingRightsUpdateKeepsTheOldProfileAndRights)
{
    // The trigger refuses only updates of UAccess, so the Users row could be stored by itself.
    // That makes the test prove that the profile and the rights are written together or not at
    // all.
    addRefusingTrigger(database->store(), QStringLiteral("fail_uaccess"), QStringLiteral("BEFORE UPDATE"),
                       QStringLiteral("UAccess"), QStringLiteral("rights are locked"));
    goToUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    userField("PROFILE_ID")->setAsInteger(5);
    EXPECT_THROW(module->tblUsers->post(), odb::EDBEngineError);
    EXPECT_FALSE(database->inTransaction());
    // Read by SQL and not from the field, because the row being edited still holds the new
    // profile.
    EXPECT_EQ(scalar(QStringLiteral("Select PROFILE_ID From Users Where USER_NAME='ana'")).toInt(), 3);
    for (int menu : {m1, m2, m3})
        EXPECT_EQ(rightOf("UAccess", "USER_ID", user, menu), 1);

    // Storing the same edit once the fault is gone changes both.
    dropRefusingTrigger(database->store(), QStringLiteral("fail_uaccess"), QStringLiteral("UAccess"));
    // The failed post leaves the row in edit with profile 5 still entered, so it can be stored
    // again without setting anything. The rights follow only if the module still compares against
    // the stored profile 3; had it already taken 5 as the old value, it would see no change and
    // copy nothing.
    ASSERT_EQ(module->tblUsers->state(), odb::Table::State::Edit);
    module->tblUsers->post();
    EXPECT_EQ(scalar(QStringLiteral("Select PROFILE_ID From Users Where USER_NAME='ana'")).toInt(), 5);
    EXPECT_EQ(rightOf("UAccess", "USER_ID", user, m1), 0);
    EXPECT_EQ(rightOf("UAccess", "USER_ID", user, m2), 1);
    EXPECT_EQ(rightOf("UAccess", "USER_ID", user, m3), -1);
}

TEST_F(ProfileChangeTest, StoringWithTheSameProfileLeavesRightsAlone)
{
    goToUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    userField("REAL_NAME")->setAsString(QStringLiteral("Ana Maria"));
    module->tblUsers->post();
    // Copying profile 3 again would turn m2 to 0, so three times 1 shows that the rights update
    // was not run.
    for (int menu : {m1, m2, m3})
        EXPECT_EQ(rightOf("UAccess", "USER_ID", user, menu), 1);
}

TEST_F(ProfileChangeTest, ToNoProfileEmptiesEveryRight)
{
    goToUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    // No rights row belongs to profile 0, so the inner select is empty for each menu and each
    // right is set to null. The account keeps no right from its former profile.
    userField("PROFILE_ID")->setAsInteger(0);
    module->tblUsers->post();
    for (int menu : {m1, m2, m3})
        EXPECT_EQ(rightOf("UAccess", "USER_ID", user, menu), -1);
}

// --- Account deletion -------------------------------------------------------

class DeletionTest : public TUsersTest
{
protected:
    // Vendas is the profile to delete, with ana and cid as members; Compras and bia are there to
    // be spared. Each cascade thus has rows it must reach and rows it must leave alone.
    void SetUp() override
    {
        TUsersTest::SetUp();
        prof = addProfile(QStringLiteral("Vendas"));
        keep = addProfile(QStringLiteral("Compras"));
        menu = addProg(QStringLiteral("mnuFile"));
        ana = addUser(QStringLiteral("ana"), prof);
        bia = addUser(QStringLiteral("bia"), keep);
        cid = addUser(QStringLiteral("cid"), prof);
        for (int owner : {ana, bia, cid})
            addUAccess(owner, menu, true);
        addPAccess(prof, menu, true);
        addPAccess(keep, menu, false);
        addHistory(ana, QStringLiteral("old1"));
        addHistory(ana, QStringLiteral("old2"));
        addHistory(bia, QStringLiteral("old1"));
        // Drops whatever setup may have recorded, so message counts and positions start with the
        // deletion under test.
        scripted->clear();
    }

    // Counts without a condition. Users includes master, so the starting numbers are Users 4,
    // Profiles 2, Progs 1, UAccess 3, PAccess 2 and History 3.
    int rows(const char *table) { return count(QStringLiteral("Select Count(*) From %1").arg(QLatin1String(table))); }

    int prof = 0, keep = 0, menu = 0, ana = 0, bia = 0, cid = 0;
};

TEST_F(DeletionTest, AccountNoLeavesEverythingAndShowsNothingMore)
{
    goToUser(QStringLiteral("ana"));
    scripted->answerMessages({MbNo});
    // Answering No ends remove with an exception, so the code after a remove call runs only when
    // the row is really gone.
    EXPECT_THROW(module->tblUsers->remove(), EAbort);

    EXPECT_EQ(rows("Users"), 4);
    EXPECT_EQ(rows("UAccess"), 3);
    EXPECT_EQ(rows("History"), 3);
    // A fatal check, because the lines below index the first message.
    ASSERT_EQ(scripted->messages().size(), 1);
    EXPECT_EQ(scripted->messages()[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(scripted->messages()[0].buttons, MbYes | MbNo);
    EXPECT_EQ(scripted->messages()[0].text, u8("Deseja realmente eliminar o usuário ana ?"));
    // After the refusal the table must be back in browsing on the same row, ready for the next
    // action.
    EXPECT_EQ(module->tblUsers->state(), Table::State::Browse);
    EXPECT_EQ(userField("USER_NAME")->asString(), QStringLiteral("ana"));
}

TEST_F(DeletionTest, AccountYesRemovesRightsHistoryAndRow)
{
    goToUser(QStringLiteral("ana"));
    scripted->answerMessages({MbYes});
    module->tblUsers->remove();

    EXPECT_EQ(count(QStringLiteral("Select Count(*) From Users Where USER_NAME='ana'")), 0);
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From UAccess Where USER_ID=%1").arg(ana)), 0);
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From History Where USER_ID=%1").arg(ana)), 0);
    // Ana owned one of three rights rows and two of three history rows, which leaves 2 and 1 for
    // the others.
    EXPECT_EQ(rows("UAccess"), 2);
    EXPECT_EQ(rows("History"), 1);
    // The order counts: the question comes first, and the notice follows once the deletion is
    // done.
    EXPECT_EQ(scripted->texts(),
              QStringList({u8("Deseja realmente eliminar o usuário ana ?"), u8("Usuario Eliminado")}));
    EXPECT_EQ(scripted->messages()[1].kind, MessageKind::Information);
    EXPECT_EQ(scripted->messages()[1].buttons, MbOk);
}

TEST_F(DeletionTest, ProfileNoLeavesEverything)
{
    goToProfile(QStringLiteral("Vendas"));
    scripted->answerMessages({MbNo});
    EXPECT_THROW(module->tblProfiles->remove(), EAbort);
    EXPECT_EQ(rows("Profiles"), 2);
    EXPECT_EQ(rows("PAccess"), 2);
    // Both members, ana and cid, must still point to the profile.
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From Users Where PROFILE_ID=%1").arg(prof)), 2);
    EXPECT_EQ(scripted->texts(), QStringList({u8("Deseja realmente eliminar o perfil Vendas ?")}));
}

TEST_F(DeletionTest, ProfileYesClearsMembersAndItsRightsButKeepsUserRights)
{
    goToProfile(QStringLiteral("Vendas"));
    scripted->answerMessages({MbYes});
    module->tblProfiles->remove();

    EXPECT_EQ(count(QStringLiteral("Select Count(*) From Profiles Where PROF_ID=%1").arg(prof)), 0);
    // PROFILE_ID is what is read here: the expected 0 is the value for no profile, not a row
    // count.
    EXPECT_EQ(count(QStringLiteral("Select PROFILE_ID From Users Where USER_NAME='ana'")), 0);
    EXPECT_EQ(count(QStringLiteral("Select PROFILE_ID From Users Where USER_NAME='cid'")), 0);
    EXPECT_EQ(count(QStringLiteral("Select PROFILE_ID From Users Where USER_NAME='bia'")), keep);
    // Master never had a profile. A null doesn't match the condition of the update, so it must
    // stay null and not become 0.
    EXPECT_TRUE(scalar(QStringLiteral("Select PROFILE_ID From Users Where USER_NAME='master'")).isNull());
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From PAccess Where PROF_ID=%1").arg(prof)), 0);
    EXPECT_EQ(rows("PAccess"), 1);
    // Deleting a profile leaves the rights its members already received: all three rows remain,
    // while the profile's own row in PAccess goes.
    EXPECT_EQ(rows("UAccess"), 3);
    EXPECT_EQ(scripted->texts(),
              QStringList({u8("Deseja realmente eliminar o perfil Vendas ?"), u8("Perfil")}));
    EXPECT_EQ(scripted->messages()[1].kind, MessageKind::Information);
}

TEST_F(DeletionTest, RegistryRowTakesItsRightsWithoutAQuestion)
{
    // A second menu gives the deletion something to spare. UAccess then holds 4 rows and PAccess
    // 3; mnuFile takes 3 and 2 of them, leaving one in each.
    const int other = addProg(QStringLiteral("mnuEdit"));
    addUAccess(ana, other, true);
    addPAccess(prof, other, true);
    // Makes mnuFile the current row. The check is fatal because remove acts on the current row,
    // whichever it is.
    ASSERT_TRUE(module->tblProgs->findKey({QStringLiteral("mnuFile")}));
    module->tblProgs->remove();

    EXPECT_EQ(count(QStringLiteral("Select Count(*) From Progs Where MENU_ID=%1").arg(menu)), 0);
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From UAccess Where MENU_ID=%1").arg(menu)), 0);
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From PAccess Where MENU_ID=%1").arg(menu)), 0);
    EXPECT_EQ(rows("UAccess"), 1);
    EXPECT_EQ(rows("PAccess"), 1);
    EXPECT_TRUE(scripted->messages().isEmpty());
}

// A cascade statement that fails takes the whole deletion back: the rows an
// earlier statement removed come back with the row itself.
TEST_F(DeletionTest, AFailingAccountCascadeLeavesEveryRow)
{
    // Only deletes from History are refused, so the rights and the account row could go by
    // themselves. All three counts must nevertheless stay at 4, 3 and 3.
    addRefusingTrigger(database->store(), QStringLiteral("fail_history"), QStringLiteral("BEFORE DELETE"),
                       QStringLiteral("History"), QStringLiteral("history is locked"));
    goToUser(QStringLiteral("ana"));
    scripted->answerMessages({MbYes});
    EXPECT_THROW(module->tblUsers->remove(), odb::EDBEngineError);

    EXPECT_EQ(rows("Users"), 4);
    EXPECT_EQ(rows("UAccess"), 3);
    EXPECT_EQ(rows("History"), 3);
    // Only the question was shown: the notice of success must not appear when the cascade fails.
    EXPECT_EQ(scripted->texts(), QStringList({u8("Deseja realmente eliminar o usuário ana ?")}));
    EXPECT_FALSE(database->inTransaction());

    // The module is still usable once the fault is gone.
    dropRefusingTrigger(database->store(), QStringLiteral("fail_history"), QStringLiteral("History"));
    // The row is found again and a new answer queued, since the first Yes was used up by the
    // failed attempt.
    goToUser(QStringLiteral("ana"));
    scripted->answerMessages({MbYes});
    module->tblUsers->remove();
    EXPECT_EQ(rows("Users"), 3);
}

TEST_F(DeletionTest, AFailingProfileCascadeLeavesEveryRow)
{
    addRefusingTrigger(database->store(), QStringLiteral("fail_paccess"), QStringLiteral("BEFORE DELETE"),
                       QStringLiteral("PAccess"), QStringLiteral("rights are locked"));
    goToProfile(QStringLiteral("Vendas"));
    scripted->answerMessages({MbYes});
    EXPECT_THROW(module->tblProfiles->remove(), odb::EDBEngineError);

    EXPECT_EQ(rows("Profiles"), 2);
    EXPECT_EQ(rows("PAccess"), 2);
    // Members are detached by an update of Users, another statement of the same deletion, so two
    // members left shows that it was undone as well.
    EXPECT_EQ(count(QStringLiteral("Select Count(*) From Users Where PROFILE_ID=%1").arg(prof)), 2);
}

TEST_F(DeletionTest, AFailingRegistryCascadeLeavesEveryRow)
{
    addRefusingTrigger(database->store(), QStringLiteral("fail_paccess"), QStringLiteral("BEFORE DELETE"),
                       QStringLiteral("PAccess"), QStringLiteral("rights are locked"));
    ASSERT_TRUE(module->tblProgs->findKey({QStringLiteral("mnuFile")}));
    // No answer is queued because deleting a registry row asks nothing; the refusal comes straight
    // from the trigger.
    EXPECT_THROW(module->tblProgs->remove(), odb::EDBEngineError);
    EXPECT_EQ(rows("Progs"), 1);
    EXPECT_EQ(rows("UAccess"), 3);
    EXPECT_EQ(rows("PAccess"), 2);
}

// The question is asked before the deletion holds any lock, so another
// workstation can keep writing while the box is open.
TEST_F(DeletionTest, TheQuestionHoldsNoLock)
{
    // Stands in for the dialog box and plays the other workstation: while the question is open, it
    // writes to Users over a connection of its own. If the deletion already held the write lock,
    // that update could not go through.
    class WritingDialogs : public ScriptedDialogs
    {
    public:
        explicit WritingDialogs(const QString &dir) : m_dir(dir) {}
        MessageButton messageBox(MessageKind kind, const QString &text,
                                 MessageButtons buttons) override
        {
            // Only the question triggers the write; the notice that follows must not repeat it and
            // overwrite the recorded result.
            if (kind == MessageKind::Confirmation) {
                odb::Database other;
                other.setDatabaseName(QStringLiteral("dbTestQuestion"));
                other.setDriverName(QStringLiteral("STANDARD"));
                other.setParams({QStringLiteral("PATH=") + m_dir});
                other.open();
                odb::Query write;
                write.setDatabaseName(QStringLiteral("dbTestQuestion"));
                write.setSql({QStringLiteral("Update Users Set REAL_NAME='changed' Where USER_NAME='bia'")});
                // Keeps the number of rows changed, which is 1 for bia.
                m_written = write.execSql();
                other.close();
            }
            // The base class still records the message and takes the queued answer.
            return ScriptedDialogs::messageBox(kind, text, buttons);
        }
        // Starts at -1 so that a question never asked differs from an update that changed no row.
        int m_written = -1;

    private:
        QString m_dir;
    };
    auto owned = std::make_unique<WritingDialogs>(store->dir());
    // Ownership passes to the dialog service on the next line; this plain pointer stays usable
    // only until the service is replaced at the end of the test.
    WritingDialogs *writing = owned.get();
    std::unique_ptr<DialogService> fixtureService = setDialogService(std::move(owned));

    goToUser(QStringLiteral("ana"));
    // The answer goes to the new service, because the fixture's scripted dialogs are not in use
    // during this test.
    writing->answerMessages({MbYes});
    module->tblUsers->remove();
    EXPECT_EQ(writing->m_written, 1);
    EXPECT_EQ(rows("Users"), 3);
    // The other connection's change must outlast the deletion that was under way around it.
    EXPECT_EQ(scalar(QStringLiteral("Select REAL_NAME From Users Where USER_NAME='bia'")).toString(),
              QStringLiteral("changed"));
    // Puts the fixture's dialogs back. The returned service is dropped here, which destroys the
    // writing one.
    setDialogService(std::move(fixtureService));
}

// --- Display texts ----------------------------------------------------------

TEST_F(TUsersTest, UserActiveText)
{
    addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    goToUser(QStringLiteral("bia"));
    module->tblUsers->edit();
    userField("USER_ACTIVE")->setAsBoolean(false);
    module->tblUsers->post();

    // Ana covers true, bia false and master empty: an empty value has to read like false and must
    // not leave the text blank.
    struct Case {
        const char *name;
        const char *expected;
    };
    // master's USER_ACTIVE is empty.
    const Case cases[] = {{"ana", "Sim"}, {"bia", "Não"}, {"master", "Não"}};
    for (const Case &c : cases) {
        goToUser(QLatin1String(c.name));
        EXPECT_EQ(userField("CalcUserActive")->asString(), u8(c.expected)) << c.name;
    }
}

TEST_F(TUsersTest, ProfileTexts)
{
    // The derived texts are checked on a row not yet stored. The password flag is already true at
    // this point, giving "Sim", and a hide value of 0 gives no text.
    module->tblProfiles->append();
    EXPECT_EQ(profField("CalcMustChangePwd")->asString(), u8("Sim"));
    EXPECT_EQ(profField("ItemNotAutorized")->asString(), QString());
    module->tblProfiles->cancel();

    struct Case {
        int hide;
        bool mustChange;
        const char *item;
        const char *must;
    };
    // Only 1 and 2 have a text for the menu item; 0 and 3 give an empty one, so a value beyond the
    // known two is harmless. The flag alternates to show that the two texts don't depend on each
    // other.
    const Case cases[] = {
        {0, true, "", "Sim"},
        {1, false, "Invisível", "Não"},
        {2, true, "Desabilitado", "Sim"},
        {3, false, "", "Não"},
    };
    for (const Case &c : cases) {
        const QString name = QStringLiteral("H%1").arg(c.hide);
        addProfile(name, c.hide);
        goToProfile(name);
        // New profiles start with the flag set to true, so the cases with false need this second
        // edit.
        module->tblProfiles->edit();
        profField("MUST_CHANGE_PWD")->setAsBoolean(c.mustChange);
        module->tblProfiles->post();
        goToProfile(name);
        EXPECT_EQ(profField("ItemNotAutorized")->asString(), u8(c.item)) << c.hide;
        EXPECT_EQ(profField("CalcMustChangePwd")->asString(), u8(c.must)) << c.hide;
    }
}

TEST_F(TUsersTest, IntervalDisplayFormat)
{
    struct Case {
        // A variant and not an int, so that an empty interval can be a case of its own.
        QVariant interval;
        const char *shown;
    };
    // The mask gives at least two digits: 5 becomes 05, 30 stays as it is and 120 keeps its third
    // digit. An empty interval shows nothing at all, not the surrounding words with zeros.
    const Case cases[] = {
        {5, "a cada 05 dias"},
        {7, "a cada 07 dias"},
        {30, "a cada 30 dias"},
        {120, "a cada 120 dias"},
        {QVariant(), ""},
    };
    // Numbers the descriptions I1 to I5, since a repeated description is a key violation.
    int n = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("I%1").arg(++n);
        addProfile(name);
        goToProfile(name);
        module->tblProfiles->edit();
        if (c.interval.isValid())
            profField("INTERVAL_CHANGE_PWD")->setValue(c.interval);
        else
            profField("INTERVAL_CHANGE_PWD")->clear();
        module->tblProfiles->post();
        goToProfile(name);
        EXPECT_EQ(profField("INTERVAL_CHANGE_PWD")->displayText(), u8(c.shown)) << c.shown;
    }
}

TEST_F(TUsersTest, ProfileLookupShowsTheDescription)
{
    const int vendas = addProfile(QStringLiteral("Vendas"));
    addUser(QStringLiteral("ana"), vendas);
    addUser(QStringLiteral("bia"));
    // No profile has identifier 99. Such a dangling reference must give an empty text, just like
    // bia without a profile, and not an error.
    addUser(QStringLiteral("cid"), 99);
    goToUser(QStringLiteral("ana"));
    EXPECT_EQ(userField("PROFILE")->asString(), QStringLiteral("Vendas"));
    goToUser(QStringLiteral("bia"));
    EXPECT_EQ(userField("PROFILE")->asString(), QString());
    goToUser(QStringLiteral("cid"));
    EXPECT_EQ(userField("PROFILE")->asString(), QString());
}

TEST_F(TUsersTest, HistoryFollowsTheCurrentAccountInKeyOrder)
{
    const int ana = addUser(QStringLiteral("ana"));
    const int bia = addUser(QStringLiteral("bia"));
    // Stored in the reverse of key order, so reading aa before zz can only come from the index and
    // not from the order of insertion.
    addHistory(ana, QStringLiteral("zz"));
    addHistory(ana, QStringLiteral("aa"));
    addHistory(bia, QStringLiteral("mm"));

    goToUser(QStringLiteral("ana"));
    Table *history = module->tblHistory;
    QStringList seen;
    for (history->first(); !history->eof(); history->next())
        seen << history->fieldByName(QStringLiteral("USER_PWD"))->asString();
    EXPECT_EQ(seen, QStringList({"aa", "zz"}));

    goToUser(QStringLiteral("bia"));
    // Moving to another account is enough to change the rows of History; it is not reopened or
    // refreshed here.
    EXPECT_EQ(history->recordCount(), 1);
    history->first();
    EXPECT_EQ(history->fieldByName(QStringLiteral("USER_PWD"))->asString(), QStringLiteral("mm"));
    // An account without history must show an empty table and not the rows of the account before
    // it.
    goToUser(QStringLiteral("master"));
    EXPECT_TRUE(history->isEmpty());
}

} // namespace
