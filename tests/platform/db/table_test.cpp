#include "enginefixture.h"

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
    addUser(*users, QStringLiteral("carol"), 3);
    addUser(*users, QStringLiteral("alice"), 1);
    addUser(*users, QStringLiteral("Bob"), 2);
    EXPECT_EQ(walk(*users), (QStringList{"Bob", "alice", "carol"})); // case counts: binary order
    EXPECT_EQ(users->recordCount(), 3);

    users->first();
    EXPECT_TRUE(users->bof());
    EXPECT_EQ(users->recNo(), 0);
    users->next();
    EXPECT_EQ(users->recNo(), 1);
    users->last();
    EXPECT_TRUE(users->eof());
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "carol");
    users->next();
    EXPECT_TRUE(users->eof());
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "carol");
    users->prior();
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "alice");
    users->prior();
    users->prior();
    EXPECT_TRUE(users->bof());
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "Bob");
    users->setRecNo(7);
    EXPECT_EQ(users->fieldByName("USER_NAME")->asString(), "carol");
}
