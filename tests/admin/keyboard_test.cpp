// The administration window driven by keys: which control a key reaches,
// which command it runs, and where the focus goes.

#include "tests/admin/adminfixture.h"
#include "platform/dbctrls/dbedit.h"
#include "texts/catalog.h"

#include "admin/commandkeys.h"
#include "admin/newuser.h"
#include "platform/dbctrls/dblookupcombobox.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbnavigator.h"

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QToolButton>

namespace {

class KeyboardTest : public AdminFixture
{
protected:
    void showWindow()
    {
        prepare();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        scripted->clear();
    }
    // A key pressed where the keyboard's focus is, as a person presses it.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QApplication::processEvents();
    }
    // The texts of the context menu Shift+F10 opens on view (closed again
    // at once), "|" between them.
    QString contextMenuOf(QWidget *view)
    {
        // A closed popup may leave the window inactive for a moment.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view->setFocus();
        QString texts;
        QTimer::singleShot(0, [&texts] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QStringList entries;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    entries << action->text() + (action->isEnabled() ? "" : " (off)");
            }
            texts = entries.join(QLatin1Char('|'));
            menu->close();
        });
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        return texts;
    }
};

// Regression: Enter in a field of the user data page pressed "Mudar senha",
// the dialog's automatic default button, and asked for a new password.
TEST_F(KeyboardTest, EnterInAFieldPressesNoButton)
{
    addUser(QStringLiteral("ana"));
    showWindow();
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    window->sbChangeUserDataClick();
    for (QWidget *field : {static_cast<QWidget *>(window->DBEdit1),
                           static_cast<QWidget *>(window->DBEdit2)}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    EXPECT_TRUE(scripted->prompts().isEmpty()) << qPrintable(scripted->prompts().join('|'));
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join('|'));
    EXPECT_TRUE(window->isVisible());
}

// Every page command and record navigator is out of the tab order and has
// a key, which its tool tip names; the key does what a click does, on the
// page that is shown.
TEST_F(KeyboardTest, CommandsHaveKeysShownInTheirTips)
{
    addUser(QStringLiteral("ana"));
    showWindow();
    const struct {
        QAbstractButton *button;
        QKeySequence key;
    } commands[] = {
        {window->sbNewUser, QKeySequence(QStringLiteral("Ctrl+N"))},
        {window->sbChangeUserData, QKeySequence(QStringLiteral("F2"))},
        {window->sbUserAccess, QKeySequence(QStringLiteral("Ctrl+R"))},
        {window->sbDeleteUser, QKeySequence(QStringLiteral("Ctrl+Del"))},
        {window->sbNewProfile, QKeySequence(QStringLiteral("Ctrl+N"))},
        {window->sbChangeProfileData, QKeySequence(QStringLiteral("F2"))},
        {window->sbProfileAccess, QKeySequence(QStringLiteral("Ctrl+R"))},
        {window->sbDeleteProfile, QKeySequence(QStringLiteral("Ctrl+Del"))},
        {window->sbApply, QKeySequence(QStringLiteral("Ctrl+S"))},
        {window->sbRestore, QKeySequence(QStringLiteral("Ctrl+Z"))},
        {window->sbRestoreProfile, QKeySequence(QStringLiteral("Ctrl+Shift+Z"))},
        {window->sbSaveRightsPdf, QKeySequence(QStringLiteral("Ctrl+P"))},
        {window->DBNavigator2->button(DBNavigator::First), QKeySequence(QStringLiteral("Alt+Home"))},
        {window->DBNavigator2->button(DBNavigator::Next), QKeySequence(QStringLiteral("Alt+PgDown"))},
        {window->DBNavigator3->button(DBNavigator::Last), QKeySequence(QStringLiteral("Alt+End"))},
        {window->DBNavigator1->button(DBNavigator::Delete), QKeySequence(QStringLiteral("Shift+Del"))},
    };
    // The access page's tips follow its sub-page; they are set once shown.
    window->PageControl->setCurrentWidget(window->tsPrograms);
    window->PageControl->setCurrentWidget(window->tsUsers);
    for (const auto &c : commands) {
        SCOPED_TRACE(qPrintable(c.button->objectName()));
        EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus);
        // The button's own tip stays as set; what is shown, and what
        // assistive tools read, adds the key.
        const QString keyText = c.key.toString(QKeySequence::NativeText);
        EXPECT_FALSE(c.button->toolTip().contains(keyText));
        EXPECT_EQ(c.button->accessibleDescription(),
                  c.button->toolTip().isEmpty() ? keyText
                                                 : c.button->toolTip() + " (" + keyText + ")");
    }
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), window->sbNewUser->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(window->sbNewUser, &hover);
    EXPECT_EQ(QToolTip::text(), Catalog::text(40049) + " ("
                                    + QKeySequence(QStringLiteral("Ctrl+N")).toString(QKeySequence::NativeText)
                                    + ")");
    QToolTip::hideText();
    // A tip set again (the access page's follows the sub-page) is shown
    // with the key as well.
    window->PageControl->setCurrentWidget(window->tsPrograms);
    window->pcPrograms->setCurrentWidget(window->tsAccessProfiles);
    EXPECT_EQ(window->sbApply->accessibleDescription(),
              Catalog::text(40085) + " ("
                  + QKeySequence(QStringLiteral("Ctrl+S")).toString(QKeySequence::NativeText) + ")");

    // The same key on two pages: the shown page's command runs.
    window->PageControl->setCurrentWidget(window->tsUsers);
    window->DBGridUsers->setFocus();
    press(Qt::Key_F2);
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersData);
    addProfile(QStringLiteral("Caixa"));
    window->PageControl->setCurrentWidget(window->tsProfiles);
    window->DBGridProfiles->setFocus();
    press(Qt::Key_F2);
    EXPECT_EQ(window->pcProfiles->currentWidget(), window->tsProfilesData);
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersData);
    // Ctrl+R opens the access page on the profile.
    window->DBGridProfiles->setFocus();
    window->pcProfiles->setCurrentWidget(window->tsProfilesList);
    window->DBGridProfiles->setFocus();
    press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(window->PageControl->currentWidget(), window->tsPrograms);
    EXPECT_EQ(window->pcPrograms->currentWidget(), window->tsAccessProfiles);
    // A disabled command's key does nothing: nothing to apply yet.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join('|'));
}

// The lists and the tree offer their page's commands in a context menu,
// named as the buttons are, enabled as they are; the tree keeps its own
// "Por quê?" after them.
TEST_F(KeyboardTest, ListsAndTheTreeOfferTheirCommandsInAContextMenu)
{
    addUser(QStringLiteral("ana"));
    menuBar->addMenu(QStringLiteral("&Arquivo"))->setObjectName(QStringLiteral("mArquivo"));
    showWindow();
    const QString users = QStringList{Catalog::text(40048), Catalog::text(40050),
                                      Catalog::text(40052), Catalog::text(40054)}
                              .join(QLatin1Char('|'));
    EXPECT_EQ(contextMenuOf(window->DBGridUsers), users);

    window->PageControl->setCurrentWidget(window->tsPrograms);
    QApplication::processEvents();
    const QString access = QStringList{Catalog::text(40083) + " (off)",
                                       Catalog::text(40086) + " (off)", Catalog::text(40089),
                                       Catalog::text(40215), Catalog::text(40214)}
                               .join(QLatin1Char('|'));
    EXPECT_EQ(contextMenuOf(window->MenuItems), access);
    EXPECT_TRUE(contextMenuOf(window->DBGridAccessUsers).startsWith(Catalog::text(40083)));
}

// An administrator without a mouse: creates a user of a profile, refuses
// one item to them on the access page and applies, by keys alone.
TEST_F(KeyboardTest, KeyboardOnlyCreatesAUserRefusesAnItemAndApplies)
{
    addProfile(QStringLiteral("Caixa"));
    addUser(QStringLiteral("bia"));
    QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
    addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
    addItem(file, QStringLiteral("mAbrir"), QStringLiteral("&Abrir"));
    showWindow();
    // The profile allows every item.
    odb::Table *paccess = module->tblPAccess;
    for (paccess->first(); !paccess->eof(); paccess->next()) {
        paccess->edit();
        paccess->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(true);
        paccess->post();
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(QApplication::focusWidget(), window->DBGridUsers);

    // "Novo Usuário" by its key; the dialog is filled by keys too, from
    // inside its own loop.
    bool dialogDone = false;
    QTimer::singleShot(50, [&] {
        auto *dialog = qobject_cast<TNewUser *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        press(Qt::Key_A, Qt::NoModifier);  // focus starts on the name
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("na"));
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ana Lima"));
        press(Qt::Key_Tab);
        // The password field starts with the name; another one replaces it.
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Xq7#vLm2pR"));
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->DBLookupComboBox1);
        press(Qt::Key_Down);
        while (QApplication::focusWidget() != dialog->OKBtn && dialogDone == false) {
            QWidget *before = QApplication::focusWidget();
            press(Qt::Key_Tab);
            if (QApplication::focusWidget() == before)
                break;
        }
        ASSERT_EQ(QApplication::focusWidget(), dialog->OKBtn);
        press(Qt::Key_Space);
        dialogDone = true;
    });
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(dialogDone);
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join('|'));
    odb::Table *users = module->tblUsers;
    ASSERT_TRUE(users->locate(QStringLiteral("USER_NAME"), {QStringLiteral("ana")}));
    const int ana = users->fieldByName(QStringLiteral("USER_ID"))->asInteger();
    EXPECT_EQ(users->fieldByName(QStringLiteral("PROFILE"))->asString(), QStringLiteral("Caixa"));
    const QString allowed = userRightsOf(ana);
    EXPECT_FALSE(allowed.contains(QLatin1String("=0"))) << qPrintable(allowed);

    // "Acessos" by its key, then Tab to the tree and the arrows to "Novo".
    // (The offscreen platform does not give the window back its activation
    // when the dialog closes, as a desktop does.)
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->DBGridUsers);
    press(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(window->PageControl->currentWidget(), window->tsPrograms);
    EXPECT_EQ(window->PanelAboveProgs->text(), QLatin1Char(' ') + Catalog::format(40093, QStringLiteral("ana")));
    for (int i = 0; i < 12 && QApplication::focusWidget() != window->MenuItems; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->MenuItems);
    for (int i = 0; i < 6 && window->MenuItems->currentItem() != node(QStringLiteral("Novo")); ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(window->MenuItems->currentItem(), node(QStringLiteral("Novo")));
    press(Qt::Key_Space);
    press(Qt::Key_S, Qt::ControlModifier);

    const QString applied = userRightsOf(ana);
    EXPECT_EQ(applied.count(QLatin1String("=0")), 1) << qPrintable(applied);
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Novo"))), TAccessTree::NotAuthorized);
    EXPECT_FALSE(window->sbApply->isEnabled());
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join('|'));
}

} // namespace
