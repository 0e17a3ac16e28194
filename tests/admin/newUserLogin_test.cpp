// End to end: the administrator opens the administration window through
// the component, creates a profile and grants it one menu item on the
// access page, creates a user with that profile through the real dialogs,
// and that user then logs in with the menu restricted to what was granted.
#include "pagesfixture.h"

#include "admin/accesstree.h"
#include "component/ostrel.h"

#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// UTF-8 text compares with plain literals and prints readably when an expectation fails.
std::string s(const QString &text) { return text.toStdString(); }

class NewUserLoginTest : public ::testing::Test
{
protected:
    // The scripted dialogs go in before the component exists, so any message raised while it loads
    // or opens its tables is recorded as well. The menus get their object names before SetMenu,
    // since the tests find items by those names.
    void SetUp() override
    {
        store = std::make_unique<TempStore>();
        auto owned = std::make_unique<ScriptedDialogs>();
        // Keeps a plain pointer for reading the recorded messages, because ownership moves to the
        // dialog service on the next line.
        scripted = owned.get();
        previousDialogs = setDialogService(std::move(owned));
        Catalog::setLanguage(QStringLiteral("pt_BR"));

        host = std::make_unique<QMainWindow>();
        host->setObjectName(QStringLiteral("MainForm"));
        QMenuBar *bar = host->menuBar();
        QMenu *file = bar->addMenu(QStringLiteral("&Arquivo"));
        file->setObjectName(QStringLiteral("mnuFile"));
        file->addAction(QStringLiteral("&Novo"))->setObjectName(QStringLiteral("actNew"));
        file->addAction(QStringLiteral("&Abrir"))->setObjectName(QStringLiteral("actOpen"));
        QMenu *edit = bar->addMenu(QStringLiteral("&Editar"));
        edit->setObjectName(QStringLiteral("mnuEdit"));
        edit->addAction(QStringLiteral("Copiar"))->setObjectName(QStringLiteral("actCopy"));

        // The host window owns the component as its child, so this pointer is valid only until
        // host is reset.
        component = new TOstrel(host.get());
        component->setObjectName(QStringLiteral("Ostrel1"));
        component->SetDatabaseName(QStringLiteral("dbNewUserLogin"));
        component->SetDatabaseDir(store->dir());
        component->SetPassword(store->tablePassword());
        component->SetMenu(bar);
        component->FinishLoading();
        component->OpenTables();
    }

    // The component is freed first, while its store directory and the scripted dialogs still
    // exist. Restoring the previous service then drops the scripted one, so scripted must not be
    // used afterwards.
    void TearDown() override
    {
        host.reset();  // frees the component
        setDialogService(std::move(previousDialogs));
        store.reset();
    }

    // Searches actions first and then menus, because SetUp names the QMenu and not its menu
    // action. Returns null when neither carries the name, which state() reports as "?".
    QAction *action(const char *name)
    {
        for (QAction *a : host->findChildren<QAction *>())
            if (a->objectName() == QLatin1String(name))
                return a;
        for (QMenu *m : host->findChildren<QMenu *>())
            if (m->objectName() == QLatin1String(name))
                return m->menuAction();
        return nullptr;
    }
    // "E" enabled, "D" disabled, "H" hidden.
    QString state(const char *name)
    {
        QAction *a = action(name);
        if (!a)
            return QStringLiteral("?");
        // Visibility is tested first, so a hidden item gives "H" whether or not it is also
        // enabled.
        if (!a->isVisible())
            return QStringLiteral("H");
        return a->isEnabled() ? QStringLiteral("E") : QStringLiteral("D");
    }

    static void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    static void clickNode(TUsersAdministration &w, const char *menuName)
    {
        for (QTreeWidgetItem *node : w.MenuItems->nodes()) {
            if (TAccessTree::menuName(node) == QLatin1String(menuName)) {
                // The rectangle is in viewport coordinates, so a node scrolled out of view would
                // be missed by the click.
                w.MenuItems->scrollToItem(node);
                QTest::mouseClick(w.MenuItems->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  w.MenuItems->imageAndTextRect(node).center());
                return;
            }
        }
        ADD_FAILURE() << "no node " << menuName;
    }

    std::unique_ptr<TempStore> store;
    std::unique_ptr<QMainWindow> host;
    TOstrel *component = nullptr;
    ScriptedDialogs *scripted = nullptr;
    std::unique_ptr<DialogService> previousDialogs;
    ModalDriver driver;
};

TEST_F(NewUserLoginTest, CreatedUserLogsInWithTheGrantedMenu)
{
    // The driver takes its actions in the order queued, so the three must match the order in which
    // the windows open: administration, profile, user. Clicking sbNewProfile or sbNewUser opens a
    // nested dialog, and the next queued action runs inside that one.
    driver.on<TUsersAdministration>([](TUsersAdministration &w) {
        // A profile that disables what it does not grant.
        w.PageControl->setCurrentWidget(w.tsProfiles);
        click(w.sbNewProfile);
        // Grant it "Novo" on the access page.
        click(w.sbProfileAccess);
        clickNode(w, "actNew");
        click(w.sbApply);
        // A user with that profile.
        w.PageControl->setCurrentWidget(w.tsUsers);
        click(w.sbNewUser);
        // Closing the window ends its modal loop and lets UsersAdm() return to the test.
        w.close();
    });
    driver.on<TNewProfile>([](TNewProfile &d) {
        QTest::keyClicks(d.DBEdit5, QStringLiteral("Caixa"));
        click(d.cbxMUST_CHANGE_PWD);  // no password change due at login
        // The second button stores 2, the choice that greys ungranted items, so the final check
        // expects "D" for them and not "H".
        click(d.rgpHIDE_DISABLE_MENU->button(1));  // "Desabilitado"
        click(d.OKBtn);
    });
    driver.on<TNewUser>([](TNewUser &d) {
        d.DBEdit1->setFocus();
        QTest::keyClicks(d.DBEdit1, QStringLiteral("joao"));
        QTest::keyClick(d.DBEdit1, Qt::Key_Tab);  // the name becomes the password
        QTest::keyClicks(d.DBEdit2, QStringLiteral("Joao Silva"));
        d.DBLookupComboBox1->selectText(QStringLiteral("Caixa"));
        click(d.OKBtn);
    });
    // The superuser opens the administration; nobody else may yet.
    component->SetOnLogin([this](QString &name, QString &password, int &result) {
        name = QStringLiteral("master");
        password = store->masterPassword();
        result = mrOk;
    });
    ASSERT_TRUE(component->Login());
    component->UsersAdm();
    // Both checks are needed: an action is taken off the queue even when the dialog has the wrong
    // type, so an empty queue alone does not prove that each one ran.
    EXPECT_TRUE(driver.idle());
    EXPECT_EQ(driver.unexpected(), 0);
    for (const QString &text : scripted->texts())
        ADD_FAILURE() << "message: " << s(text);

    component->SetOnLogin([](QString &name, QString &password, int &result) {
        name = QStringLiteral("joao");
        password = QStringLiteral("joao");
        result = mrOk;
    });
    ASSERT_TRUE(component->Login());
    ASSERT_TRUE(component->User());
    // Only actNew was clicked in the tree, yet its parent mnuFile is expected enabled too, since
    // the item could not be reached otherwise. actOpen, mnuEdit and actCopy stay visible but
    // disabled.
    EXPECT_EQ(s(state("mnuFile") + state("actNew") + state("actOpen") + state("mnuEdit")
                + state("actCopy")),
              "EEDDD");
}

} // namespace
