/*
 * Clicks a DBNavigator's buttons and checks the effect on the history table and on the buttons
 * themselves. The fixture stores two history rows for one user and points the navigator at that
 * table. The tests then compare the row the table stands on, the enabled buttons and the row
 * count, with scripted dialogs answering the delete question.
 */
#include "platform/dbctrls/dbnavigator.h"

#include "tests/support/modulefixture.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class DBNavigatorTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        userId = addUser(QStringLiteral("ana"));
        addHistory(userId, QStringLiteral("aaa"));
        addHistory(userId, QStringLiteral("bbb"));
        goToUser(QStringLiteral("ana"));
        nav.setDataSource(module->dsHistory);
        // Delete has to be named here because a new navigator shows just the four moving buttons.
        nav.setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                              | DBNavigator::Last | DBNavigator::Delete);
    }
    QString current() { return module->tblHistory->fieldByName(QStringLiteral("USER_PWD"))->asString(); }

    int userId = 0;
    DBNavigator nav;
};

TEST_F(DBNavigatorTest, MovesAndEnablesByPosition)
{
    nav.btnClick(DBNavigator::First);
    EXPECT_EQ(current(), QStringLiteral("aaa"));
    EXPECT_FALSE(nav.button(DBNavigator::Prior)->isEnabled());
    EXPECT_TRUE(nav.button(DBNavigator::Next)->isEnabled());
    nav.btnClick(DBNavigator::Next);
    EXPECT_EQ(current(), QStringLiteral("bbb"));
    EXPECT_FALSE(nav.button(DBNavigator::Last)->isEnabled());
    nav.btnClick(DBNavigator::Prior);
    EXPECT_EQ(current(), QStringLiteral("aaa"));
    nav.btnClick(DBNavigator::Last);
    EXPECT_EQ(current(), QStringLiteral("bbb"));
}

TEST_F(DBNavigatorTest, DeleteAsksFirstAndNoKeepsTheRow)
{
    struct Case { MessageButton answer; int rowsLeft; };
    // The cases build on each other: No leaves both rows, then Yes takes the count from 2 to 1.
    // Going back to the first row each time makes aaa the deleted one, so bbb is current at the
    // end.
    for (const Case &c : {Case{MbNo, 2}, Case{MbYes, 1}}) {
        scripted->clear();
        scripted->answerMessages({c.answer});
        nav.btnClick(DBNavigator::First);
        nav.btnClick(DBNavigator::Delete);
        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages()[0].kind, MessageKind::Confirmation);
        EXPECT_EQ(scripted->messages()[0].text, nav.deleteQuestion());
        EXPECT_EQ(count(QStringLiteral("Select count(*) From History")), c.rowsLeft);
    }
    EXPECT_EQ(current(), QStringLiteral("bbb"));
}

TEST_F(DBNavigatorTest, DeleteIsOffOnAnEmptyTableAndHiddenByDefault)
{
    // The rows go by SQL, not through the table, so the table and then the navigator are refreshed
    // before the button is checked.
    exec(QStringLiteral("Delete From History"));
    module->tblHistory->refresh();
    nav.refresh();
    EXPECT_FALSE(nav.button(DBNavigator::Delete)->isEnabled());
    DBNavigator plain;
    EXPECT_EQ(plain.visibleButtons(),
              DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last);
}

} // namespace
