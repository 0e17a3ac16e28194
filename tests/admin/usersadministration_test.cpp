// The administration window as a whole: layout, activation, captions,
// close, page changes and the enable-by-count refresh; and an end-to-end
// run that clicks the real access tree and applies.

#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbradiogroup.h"
#include "admin/sessionspage.h"
#include "admin/auditpage.h"
#include "tests/admin/adminfixture.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Drives the administration window through its widgets and checks both what it shows and what it
// leaves in the users table and the stored rights. Tests add rows and menus first, then call
// show(), which activates the window: it takes captions from the catalog, hides the master row and
// fills the first page. Page changes, clicks and focus moves then run the window's own steps, and
// Apply writes the tree's states as rights. The catalog language is shared by the whole process,
// so it is set back to Portuguese after each test.
class UsersAdministrationTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        Catalog::setLanguage(QStringLiteral("pt_BR"));
        AdminFixture::TearDown();
    }
};

// Nothing here shows the window, so these checks cover what exists before activation.
TEST_F(UsersAdministrationTest, LayoutHoldsEveryControlUnderItsOwnName)
{
    EXPECT_EQ(window->size(), QSize(630, 453));
    const char *const names[] = {
        "PageControl", "tsUsers", "sbNewUser", "sbChangeUserData", "sbUserAccess", "sbDeleteUser",
        "pcUsers", "tsUsersList", "DBGridUsers", "tsUsersData", "DBEdit1", "DBEdit2", "DBEdit3",
        "DBLookupComboBox1", "cbxUSER_EXPIRE", "DBDateTimePicker1", "DBEdit4", "cbxUSER_ACTIVE",
        "btnChangePassword", "DBNavigator2", "Panel4", "PanelPwdHistory", "DBNavigator1",
        "DBGridPwdHistory", "tsProfiles", "sbNewProfile", "sbChangeProfileData", "sbProfileAccess",
        "sbDeleteProfile", "pcProfiles", "tsProfilesList", "DBGridProfiles", "tsProfilesData",
        "DBEdit5", "cbxMUST_CHANGE_PWD", "DBEdit6", "rgpHIDE_DISABLE_MENU", "DBNavigator3",
        "tsPrograms", "sbApply", "sbRestore", "sbRestoreProfile", "PanelAboveProgs", "MenuItems",
        "pcPrograms", "tsAccessUsers", "DBGridAccessUsers", "tsAccessProfiles",
        "DBGridAccessProfiles"};
    // findChild searches the whole object tree, so a control is found however deep its page is
    // nested. A missing name does not stop the loop, and one run reports all of them.
    for (const char *name : names)
        EXPECT_NE(window->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    // Looked up as a plain QObject, so this passes whether or not the image list is a widget.
    EXPECT_NE(window->findChild<QObject *>(QStringLiteral("ImageList")), nullptr);

    QTabWidget *pages = window->PageControl;
    // Seven pages have indexes 0 to 6. A wrong count ends the test here instead of giving
    // misleading mismatches at the fixed indexes below.
    ASSERT_EQ(pages->count(), 7); // the fifth: the password policy; the sixth: the directory; the seventh: the sessions
    EXPECT_EQ(pages->widget(0), window->tsUsers);
    EXPECT_EQ(pages->widget(1), window->tsProfiles);
    EXPECT_EQ(pages->widget(2), window->tsPrograms);
    // The fourth page, the audit trail, comes after the three of the window.
    EXPECT_EQ(pages->widget(3), static_cast<QWidget *>(window->tsAudit));
    // The cast gives both sides the same pointer type and compiles only where the page's class is
    // fully defined.
    EXPECT_EQ(pages->widget(6), static_cast<QWidget *>(window->tsSessions));
    EXPECT_EQ(window->pcPrograms->widget(0), window->tsAccessUsers);
    // Toolbar buttons never take the focus from a field.
    EXPECT_EQ(window->sbNewUser->focusPolicy(), Qt::NoFocus);
    // With NoFocus a click on the button leaves the focus in the edited field, and the page steps
    // follow the focused control.
    EXPECT_EQ(window->sbApply->focusPolicy(), Qt::NoFocus);
    // A disabled edit cannot take the focus at all; a read-only one, like DBEdit4 below, can still
    // be focused and its text selected.
    EXPECT_FALSE(window->DBEdit3->isEnabled());
    EXPECT_TRUE(window->DBEdit4->isReadOnly());
}

// The expected texts come from the catalog too, so rewording an entry breaks nothing here. What is
// fixed is which id belongs to which control.
TEST_F(UsersAdministrationTest, ActivationSetsEveryCaptionTitleItemAndHintFromTheCatalog)
{
    window->show();

    // Each row copies its text when the array is built, so the array must come after show(). Built
    // earlier, it would hold the captions from before activation.
    const struct {
        QString actual;
        int id;
    } texts[] = {
        {window->windowTitle(), 40027},
        {window->PageControl->tabText(0), 40028},
        {window->pcUsers->tabText(0), 40029},
        {window->DBGridUsers->columnTitle(0), 40030},
        {window->DBGridUsers->columnTitle(1), 40031},
        {window->DBGridUsers->columnTitle(2), 40032},
        {window->DBGridUsers->columnTitle(3), 40033},
        {window->pcUsers->tabText(1), 40034},
        {window->lblLAST_PWD_CHANGE->text(), 40035},
        {window->lblUSER_NAME->text(), 40036},
        {window->lblREAL_NAME->text(), 40037},
        {window->lblUSER_PWD->text(), 40038},
        {window->lblEXPIRATION_DATE->text(), 40039},
        {window->lblPROFILE->text(), 40040},
        {window->cbxUSER_EXPIRE->text(), 40041},
        {window->cbxUSER_ACTIVE->text(), 40042},
        {window->btnChangePassword->text(), 40043},
        {window->btnChangePassword->toolTip(), 40044},
        {window->DBGridPwdHistory->columnTitle(0), 40046},
        {window->DBGridPwdHistory->columnTitle(1), 40047},
        {window->sbNewUser->text(), 40048},
        {window->sbNewUser->toolTip(), 40049},
        {window->sbChangeUserData->text(), 40050},
        {window->sbChangeUserData->toolTip(), 40051},
        {window->sbUserAccess->text(), 40052},
        {window->sbUserAccess->toolTip(), 40053},
        {window->sbDeleteUser->text(), 40054},
        {window->sbDeleteUser->toolTip(), 40055},
        {window->PageControl->tabText(1), 40056},
        {window->pcProfiles->tabText(0), 40057},
        {window->DBGridProfiles->columnTitle(0), 40058},
        {window->DBGridProfiles->columnTitle(1), 40059},
        {window->DBGridProfiles->columnTitle(2), 40060},
        {window->DBGridProfiles->columnTitle(3), 40061},
        {window->pcProfiles->tabText(1), 40064},
        {window->lblPROF_DESCRIPTION->text(), 40065},
        {window->cbxMUST_CHANGE_PWD->text(), 40066},
        {window->lblINTERVAL_CHANGE_PWD->text(), 40067},
        {window->rgpHIDE_DISABLE_MENU->title(), 40068},
        {window->rgpHIDE_DISABLE_MENU->items().value(0), 40062},
        {window->rgpHIDE_DISABLE_MENU->items().value(1), 40063},
        {window->sbNewProfile->text(), 40069},
        {window->sbNewProfile->toolTip(), 40070},
        {window->sbProfileAccess->text(), 40071},
        {window->sbProfileAccess->toolTip(), 40072},
        {window->sbChangeProfileData->text(), 40073},
        {window->sbChangeProfileData->toolTip(), 40074},
        {window->sbDeleteProfile->text(), 40075},
        {window->sbDeleteProfile->toolTip(), 40076},
        {window->PageControl->tabText(2), 40077},
        {window->pcPrograms->tabText(0), 40078},
        {window->DBGridAccessUsers->columnTitle(0), 40079},
        {window->DBGridAccessUsers->columnTitle(1), 40080},
        {window->pcPrograms->tabText(1), 40081},
        {window->DBGridAccessProfiles->columnTitle(0), 40082},
        {window->sbApply->text(), 40083},
        {window->sbRestore->text(), 40086},
        {window->sbRestoreProfile->text(), 40089},
    };
    // The radio items are read with value(), so a missing item reaches this comparison as an empty
    // string instead of stopping the run with an index error.
    for (const auto &t : texts)
        EXPECT_EQ(t.actual, Catalog::text(t.id)) << t.id;
    // Written out instead of taken from the catalog, so it holds only while Portuguese is active.
    // The leading space is part of the caption.
    EXPECT_EQ(window->PanelPwdHistory->text(), QStringLiteral(" Histórico de senhas"));
    // The table above reads only items 0 and 1 and would not notice a third one.
    EXPECT_EQ(window->rgpHIDE_DISABLE_MENU->items().size(), 2);
    // The radio items still store 1 and 2.
    EXPECT_EQ(window->rgpHIDE_DISABLE_MENU->values(),
              QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(UsersAdministrationTest, AnotherCatalogTranslatesTheWindowAtActivation)
{
    // The language must change before show(), because the captions are read at activation.
    ASSERT_TRUE(Catalog::setLanguage(QStringLiteral("en")));
    window->show();
    EXPECT_EQ(window->windowTitle(), Catalog::text(40027));
    // The comparison with the catalog would also pass if the catalog still answered in Portuguese.
    // This one shows that the language really changed.
    EXPECT_NE(window->windowTitle(), QStringLiteral("Administração dos Usuários do Sistema"));
    EXPECT_EQ(window->sbApply->text(), Catalog::text(40083));
}

// The store already holds the user master. A second user, Master, differs only in case and must
// stay visible, which shows that the filter compares names exactly.
TEST_F(UsersAdministrationTest, OnlyMasterIsHiddenWhileOpenAndTheCloseBoxAlwaysCloses)
{
    addUser(QStringLiteral("Master"));
    addUser(QStringLiteral("ana"));

    window->show();
    EXPECT_EQ(window->PageControl->currentWidget(), window->tsUsers);
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersList);
    // Three rows are stored: master, Master and ana. The filter hides the first, so 2 are counted;
    // after closing the count is 3 again.
    EXPECT_EQ(module->tblUsers->recordCount(), 2);
    // Master is in the visible rows, so this also needs locate() to respect case. A search that
    // ignored case would find it and fail here.
    EXPECT_FALSE(module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("master")}));
    EXPECT_TRUE(module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("Master")}));

    // Escape does not close the window; the close box does.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->close());

    EXPECT_FALSE(window->isVisible());
    // The filter text and the filter switch are separate states of the table, and closing must
    // reset both.
    EXPECT_TRUE(module->tblUsers->filter().isEmpty());
    EXPECT_FALSE(module->tblUsers->isFiltered());
    EXPECT_EQ(module->tblUsers->recordCount(), 3);
    EXPECT_TRUE(module->tblUsers->findKey({QStringLiteral("master")}));
    EXPECT_EQ(window->ConnectedSource(), nullptr);
}

// The users table is not really empty: it holds master. The filter leaves 0 visible rows, and that
// count disables the buttons.
TEST_F(UsersAdministrationTest, EmptyListsDisableTheirButtonsAndSubPages)
{
    window->show();

    EXPECT_FALSE(window->sbChangeUserData->isEnabled());
    EXPECT_FALSE(window->sbUserAccess->isEnabled());
    EXPECT_FALSE(window->sbDeleteUser->isEnabled());
    EXPECT_FALSE(window->pcUsers->isEnabled());
    EXPECT_TRUE(window->sbNewUser->isEnabled());

    window->PageControl->setCurrentWidget(window->tsProfiles);
    EXPECT_FALSE(window->sbChangeProfileData->isEnabled());
    EXPECT_FALSE(window->sbProfileAccess->isEnabled());
    EXPECT_FALSE(window->sbDeleteProfile->isEnabled());
    EXPECT_FALSE(window->pcProfiles->isEnabled());
    EXPECT_TRUE(window->sbNewProfile->isEnabled());

    // Rows appear: the next refresh enables everything.
    addUser(QStringLiteral("ana"));
    addProfile(QStringLiteral("Caixa"));
    // The profiles page is the current one here, so this also checks that the users page can be
    // refreshed while it is hidden.
    window->RefreshUsersPage();
    window->RefreshProfilesPage();
    EXPECT_TRUE(window->sbChangeUserData->isEnabled());
    EXPECT_TRUE(window->sbUserAccess->isEnabled());
    EXPECT_TRUE(window->sbDeleteUser->isEnabled());
    EXPECT_TRUE(window->pcUsers->isEnabled());
    EXPECT_TRUE(window->sbChangeProfileData->isEnabled());
    EXPECT_TRUE(window->sbProfileAccess->isEnabled());
    EXPECT_TRUE(window->sbDeleteProfile->isEnabled());
    EXPECT_TRUE(window->pcProfiles->isEnabled());
}

// The group stores "1" and "2" for items 0 and 1. A stored 1 therefore selects item 0, a stored 2
// selects item 1, and 0 matches neither and gives -1.
TEST_F(UsersAdministrationTest, ProfilesPageSelectsTheRadioItemOfTheCurrentProfile)
{
    const struct {
        const char *description;
        int stored;
        int item;
    } cases[] = {
        {"A none", 0, -1},
        {"B hidden", 1, 0},
        {"C disabled", 2, 1},
    };
    for (const auto &c : cases)
        addProfile(QLatin1String(c.description), c.stored);
    window->show();

    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        goToProfile(QLatin1String(c.description));
        // Leaving the page and coming back makes the window run its page change for the profile
        // just made current.
        window->PageControl->setCurrentWidget(window->tsUsers);
        window->PageControl->setCurrentWidget(window->tsProfiles);
        EXPECT_EQ(window->rgpHIDE_DISABLE_MENU->itemIndex(), c.item);
    }
}

// The administrator opens the access page, clicks nodes of the real tree,
// applies, picks another user in the grid and another sub-page, all with
// the mouse.
TEST_F(UsersAdministrationTest, EndToEndClicksOnTheTreeAreAppliedToTheUser)
{
    const int caixa = addProfile(QStringLiteral("Caixa"));
    const int ana = addUser(QStringLiteral("ana"), caixa);
    const int bia = addUser(QStringLiteral("bia"));
    QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
    addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
    QMenu *exportMenu = addSubMenu(file, QStringLiteral("mExportar"), QStringLiteral("&Exportar"));
    addItem(exportMenu, QStringLiteral("mPdf"), QStringLiteral("PDF"));
    addItem(exportMenu, QStringLiteral("mCsv"), QStringLiteral("CSV"));
    QMenu *help = addMenu(QStringLiteral("mAjuda"), QStringLiteral("A&juda"));
    addItem(help, QStringLiteral("mSobre"), QStringLiteral("&Sobre..."));
    // The rights below use menu ids in the order the menus were built: 1 Arquivo, 2 Novo, 3
    // Exportar, 4 PDF, 5 CSV, 6 Ajuda, 7 Sobre.
    prepare();
    window->show();
    // The clicks below are aimed by tab, node and cell rectangles, so the window must be on screen
    // and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QTabBar *tabs = window->PageControl->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    ASSERT_EQ(window->PageControl->currentWidget(), window->tsPrograms);
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário ana"));

    TAccessTree *tree = window->MenuItems;
    // The node and its rectangle are looked up at each click, so the position is current. Nodes go
    // by their cleaned captions: "&Sobre..." is found as "Sobre".
    auto click = [&](const QString &text) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->imageAndTextRect(node(text)).center());
    };
    // Authorizing a leaf also authorizes the nodes above it: this click turns on PDF, Exportar and
    // Arquivo, but not the sibling CSV.
    click(QStringLiteral("PDF"));
    click(QStringLiteral("Sobre"));
    click(QStringLiteral("Controle de Acessos")); // the root never toggles
    // Each line is indented by depth and starts with the node's state: 0 for the root, 1
    // authorized, 2 not authorized.
    EXPECT_EQ(tree->toText(), QStringLiteral("0 Controle de Acessos\n"
                                             "  1 Arquivo\n"
                                             "    2 Novo\n"
                                             "    1 Exportar\n"
                                             "      1 PDF\n"
                                             "      2 CSV\n"
                                             "  1 Ajuda\n"
                                             "    1 Sobre\n"));
    // A click right of a text toggles nothing.
    const QRect csv = tree->imageAndTextRect(node(QStringLiteral("CSV")));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(csv.right() + 30, csv.center().y()));
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("CSV"))), TAccessTree::NotAuthorized);

    QTest::mouseClick(window->sbApply, Qt::LeftButton);
    // Tree state 1 is stored as 1 and state 2 as 0. PDF with its two parents gives ids 4, 3 and 1,
    // Sobre with its parent gives 7 and 6, and 2 and 5 stay 0.
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=1 2=0 3=1 4=1 5=0 6=1 7=1"));
    EXPECT_EQ(userRightsOf(bia), QStringLiteral("1=0 2=0 3=0 4=0 5=0 6=0 7=0"));

    // Picking bia in the grid shows bia's rights; a click there and Apply
    // change bia only.
    DBGrid *grid = window->DBGridAccessUsers;
    // Master is filtered out, so row 0 is ana and row 1 is bia.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 0)).center());
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário bia"));
    click(QStringLiteral("Novo"));
    QTest::mouseClick(window->sbApply, Qt::LeftButton);
    // Novo is id 2 and its parent Arquivo id 1, so one click sets exactly these two.
    EXPECT_EQ(userRightsOf(bia), QStringLiteral("1=1 2=1 3=0 4=0 5=0 6=0 7=0"));
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=1 2=0 3=1 4=1 5=0 6=1 7=1"));

    // The profiles sub-page: a click authorizes Ajuda for the profile.
    QTabBar *subTabs = window->pcPrograms->tabBar();
    QTest::mouseClick(subTabs, Qt::LeftButton, {}, subTabs->tabRect(1).center());
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o perfil Caixa"));
    click(QStringLiteral("Ajuda"));
    QTest::mouseClick(window->sbApply, Qt::LeftButton);
    // Authorizing a parent does not reach down: Ajuda (6) becomes 1 while its child Sobre (7)
    // stays 0.
    EXPECT_EQ(profileRightsOf(caixa), QStringLiteral("1=0 2=0 3=0 4=0 5=0 6=1 7=0"));

    // Closing hands the users table back unfiltered.
    window->close();
    EXPECT_FALSE(module->tblUsers->isFiltered());
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join(QLatin1Char('\n')));
}

} // namespace

namespace {

// Page steps follow the window's own focused control: moving between two
// controls of the window raises them; a trip to another window does not.
TEST_F(UsersAdministrationTest, FocusStepsRunOnMovesWithinTheWindowOnly)
{
    addUser(QStringLiteral("ana"));
    window->show();
    window->activateWindow();
    // Qt gives a widget the real keyboard focus only in the active window, so without this wait
    // the focus moves below might not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    window->pcUsers->setCurrentWidget(window->tsUsersData);
    window->DBEdit2->setFocus(Qt::OtherFocusReason);
    // Lets pending events run, so that any step waiting in the event loop is done before the
    // checks.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), window->DBEdit2);
    // Entering the data page put ana into editing.
    EXPECT_EQ(module->tblUsers->state(), odb::Table::State::Edit);
    // The text changes only in the control here, with the record still in Edit. The last check
    // reads it back from the table to show that it was stored.
    window->DBEdit2->setText(QStringLiteral("Ana Maria"));

    // Another window takes the focus and gives it back: no leave step.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Had the trip to the other window counted as leaving the field, the record would have been
    // posted and the state would be Browse.
    EXPECT_EQ(module->tblUsers->state(), odb::Table::State::Edit);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(module->tblUsers->state(), odb::Table::State::Edit);

    // Back to the list page: the leave step stores the edit.
    window->pcUsers->setCurrentWidget(window->tsUsersList);
    // The page switch is followed by an explicit focus move to a control of the list page, since
    // the leave step depends on the focus moving between two controls of this window.
    window->DBGridUsers->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(module->tblUsers->state(), odb::Table::State::Browse);
    // Finds the row again, so the field is read from ana wherever storing the edit left the
    // table's position.
    goToUser(QStringLiteral("ana"));
    EXPECT_EQ(module->tblUsers->fieldByName(QStringLiteral("REAL_NAME"))->asString(),
              QStringLiteral("Ana Maria"));
}

} // namespace
