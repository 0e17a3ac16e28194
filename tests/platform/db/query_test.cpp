/*
 * Checks SQL statements run through Query against the fixture's tables, many with parameters
 * filled from a table's current row. SetUp opens users and links it to dsUsers, so a findKey on
 * users chooses the row whose fields a query built with &dsUsers reads by parameter name. Data is
 * changed both through tables and through statements, and several tests write by one path and read
 * by the other to show that both see the same rows.
 */
#include "enginefixture.h"

using namespace odb;
using enginetest::EngineTest;

class QueryTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        users = table("users.DB");
        users->open();
        dsUsers.setDataSet(users.get());
    }

    // Returns a query that has not been run. Without a source, its parameters need values from
    // setParamValue, or running it throws.
    std::unique_ptr<Query> query(const QStringList &sql, DataSource *source = nullptr)
    {
        auto q = std::make_unique<Query>();
        q->setDatabaseName("dbTest");
        q->setDataSource(source);
        q->setSql(sql);
        return q;
    }

    std::unique_ptr<Table> users;
    // Declared after users, so it is destroyed first and does not outlast the table it points to.
    DataSource dsUsers;
};

TEST_F(QueryTest, MaxOfAnEmptyTableIsNullAndThenTheGreatestValue)
{
    auto max = query({"Select Max(USER_ID) From Users"});
    max->open();
    EXPECT_TRUE(max->isOpen());
    // Max over no rows still yields a row, holding null. It arrives as an invalid QVariant whose
    // toInt is 0, so code that adds one to it gets 1 as the first id.
    EXPECT_FALSE(max->value(0).isValid());
    EXPECT_EQ(max->value(0).toInt(), 0);
    addUser(*users, "ann", 4);
    addUser(*users, "bob", 9);
    // Opening a query that is already open runs the statement again; otherwise the null read
    // earlier would still be here.
    max->open();
    EXPECT_EQ(max->value(0).toInt(), 9);
    max->close();
    EXPECT_FALSE(max->isOpen());
}

TEST_F(QueryTest, ParametersTakeTheSameNamedFieldOfTheCurrentRow)
{
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);
    auto rights = table("uaccess.db");
    rights->open();
    // The id 2 comes twice on purpose, so that one delete has two rows to remove.
    for (int id : {1, 2, 2}) {
        rights->append();
        rights->fieldByName("USER_ID")->setAsInteger(id);
        rights->post();
    }
    auto del = query({"delete From UAccess", "Where USER_ID=:USER_ID"}, &dsUsers);
    // Makes bob current, so :USER_ID becomes 2 and both his rows go. The one left belongs to ann,
    // and a second run finds nothing and returns 0.
    users->findKey({"bob"});
    EXPECT_EQ(del->execSql(), 2);
    // This table was open during the delete, and its count already reflects what the statement
    // did.
    EXPECT_EQ(rights->recordCount(), 1);
    EXPECT_EQ(del->execSql(), 0);
}

TEST_F(QueryTest, ProfileRightsAreCopiedWithARepeatedParameter)
{
    auto profiles = table("profiles.DB");
    auto paccess = table("paccess.db");
    auto uaccess = table("uaccess.db");
    profiles->open();
    paccess->open();
    uaccess->open();
    users->append();
    users->fieldByName("USER_NAME")->setAsString("ann");
    users->fieldByName("USER_ID")->setAsInteger(2);
    users->fieldByName("PROFILE_ID")->setAsInteger(5);
    users->post();
    addUser(*users, "bob", 3);
    // The owner column is a parameter because it is the one field name in which the two rights
    // tables differ.
    auto right = [](Table &t, const char *owner, int id, int menu, QVariant authorized) {
        t.append();
        t.fieldByName(owner)->setAsInteger(id);
        t.fieldByName("MENU_ID")->setAsInteger(menu);
        t.fieldByName("AUTHORIZED")->setValue(authorized);
        t.post();
    };
    right(*paccess, "PROF_ID", 5, 10, true);
    right(*paccess, "PROF_ID", 5, 11, false);
    right(*paccess, "PROF_ID", 6, 12, true);
    right(*uaccess, "USER_ID", 2, 10, false);
    right(*uaccess, "USER_ID", 2, 11, true);
    right(*uaccess, "USER_ID", 2, 12, true);
    right(*uaccess, "USER_ID", 3, 10, true);

    // The inner select finds the right that the user's profile has for the same menu. For ann,
    // user 2 with profile 5, menu 10 becomes true and menu 11 false. Menu 12 belongs only to
    // profile 6, so the select finds no row and the field becomes null.
    auto update = query({"Update UAccess ",
                         "Set AUTHORIZED = (Select PAccess.AUTHORIZED",
                         "                 From PAccess, Users",
                         "                 Where PAccess.MENU_ID=UAccess.MENU_ID AND",
                         "                       Users.PROFILE_ID=PAccess.PROF_ID   AND",
                         "                       Users.USER_ID=UAccess.USER_ID  AND",
                         "                       Users.USER_ID=:USER_ID)",
                         "Where USER_ID=:USER_ID"},
                        &dsUsers);
    // Both places that use :USER_ID take 2 from ann's row. The count of 3 includes the row set to
    // null, and bob's row is left out by the outer Where.
    users->findKey({"ann"});
    EXPECT_EQ(update->execSql(), 3);
    QStringList seen;
    for (uaccess->first(); !uaccess->eof(); uaccess->next()) {
        // Null is spelled out as a word of its own, so that a right with no match cannot pass for
        // False.
        Field *a = uaccess->fieldByName("AUTHORIZED");
        seen.append(QStringLiteral("%1/%2=%3").arg(uaccess->fieldByName("USER_ID")->asInteger())
                        .arg(uaccess->fieldByName("MENU_ID")->asInteger())
                        .arg(a->isNull() ? "empty" : a->asString()));
    }
    EXPECT_EQ(seen, (QStringList{"2/10=True", "2/11=False", "2/12=empty", "3/10=True"}));
}

// One statement hands every row over, in its order; a value given to the
// query itself takes the place of the data source's field.
TEST_F(QueryTest, EveryRowIsHandedOverAndOwnValuesComeBeforeTheDataSource)
{
    addUser(*users, "ann", 1);
    addUser(*users, "bob", 2);
    addUser(*users, "cid", 3);
    auto select = query({"Select USER_NAME, USER_ID From Users", "Where USER_ID >= :USER_ID",
                         "Order By USER_ID Desc"},
                        &dsUsers);
    // Runs the statement afresh on each call, so each check sees the parameter values set just
    // before it.
    auto rows = [&] {
        QStringList out;
        select->forEachRow([&](const QVariantList &row) {
            out.append(row.at(0).toString() + QLatin1Char('=') + row.at(1).toString());
        });
        return out.join(QLatin1Char(' '));
    };
    users->findKey({"bob"});
    EXPECT_EQ(rows(), "cid=3 bob=2");
    // Parameter names match without regard to case. The value 1 wins over the 2 of bob's current
    // row, so ann appears as well.
    select->setParamValue("user_id", 1);
    EXPECT_EQ(rows(), "cid=3 bob=2 ann=1");
    // A null set here still counts as given, so the query does not fall back to bob's 2. In SQL a
    // comparison with null is not true for any row.
    select->setParamValue("USER_ID", QVariant()); // a null of its own: no row
    EXPECT_EQ(rows(), "");
}

// The name contains quotes and a condition that holds for each row. Pasted into the statement it
// would count both users; a count of 1 shows that it was compared as a plain value.
TEST_F(QueryTest, ValuesAreBoundNeverSpliced)
{
    users->append();
    users->fieldByName("USER_NAME")->setAsString("x' OR '1'='1");
    users->fieldByName("USER_ID")->setAsInteger(1);
    users->post();
    addUser(*users, "bob", 2);
    auto q = query({"Select count(*) From Users Where USER_NAME=:USER_NAME"}, &dsUsers);
    users->findKey({"x' OR '1'='1"});
    q->open();
    EXPECT_EQ(q->value(0).toInt(), 1);
}

TEST_F(QueryTest, ErrorsNameWhatIsMissing)
{
    // Neither a data source nor a value of its own supplies the parameter, so running must throw
    // instead of deleting with an empty value.
    auto noSource = query({"delete From UAccess Where USER_ID=:USER_ID"});
    EXPECT_THROW(noSource->execSql(), EDBEngineError);
    auto noField = query({"delete From UAccess Where USER_ID=:NOPE"}, &dsUsers);
    // Written out as try and catch because the error code and the parameter name in the message
    // are checked too. FAIL ends the test if nothing was thrown.
    try {
        noField->execSql();
        FAIL();
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), NotFound);
        EXPECT_TRUE(e.message().contains("NOPE"));
    }
    auto bad = query({"Selec nonsense"});
    EXPECT_THROW(bad->open(), EDBEngineError);
    // The statement is valid here; what is wrong is the database name, which nothing has opened.
    auto elsewhere = query({"Select 1"});
    elsewhere->setDatabaseName("dbNone");
    EXPECT_THROW(elsewhere->open(), EDBEngineError);
}

TEST_F(QueryTest, StatementsAndPostsJoinTheDatabaseTransaction)
{
    addUser(*users, "ann", 1);
    db->startTransaction();
    EXPECT_TRUE(db->inTransaction());
    addUser(*users, "bob", 2); // a post inside: a savepoint
    // Removes ann, who was stored before the transaction began. Only bob is left, and the open
    // table sees that count before anything is committed.
    auto del = query({"delete From Users Where USER_ID=1"});
    EXPECT_EQ(del->execSql(), 1);
    EXPECT_EQ(users->recordCount(), 1);
    // Undoes both kinds of change together: bob's post disappears and ann's deleted row returns.
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(walk(*users), QStringList{"ann"});

    db->startTransaction();
    addUser(*users, "cid", 3);
    db->startTransaction(); // nested
    addUser(*users, "dan", 4);
    // Ends the inner transaction only, so dan is lost while cid stays pending. The commit that
    // follows closes the outer one and keeps cid.
    db->rollback();
    db->commit();
    EXPECT_EQ(walk(*users), (QStringList{"ann", "cid"}));
}
