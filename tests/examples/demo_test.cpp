/*
 * Runs the demo window on a temporary user store, with scripted dialogs instead of real ones.
 * SetUp builds the window, points its component at the store and ends the loading; the tests then
 * log in through the component's OnLogin handler and check which menu items are visible and
 * enabled. The later tests let the tour save pictures of the administration pages, a user row, a
 * message box and the second factor's dialogs, and read the files back as images. Those pictures
 * need a login as master and the seeded user first.
 */
#include "component/ostrel.h"
#include "admin/usersadministration.h"
#include "examples/demo/demoseed.h"
#include "examples/demo/demotour.h"
#include "examples/demo/demowindow.h"
#include "platform/db/table.h"
#include "platform/dialogs/qtdialogs.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/dmOstrel.h"
#include "tests/support/tempstore.h"
#include "texts/catalog.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class DemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ScriptedDialogs>();
        scripted = owned.get();
        previous = setDialogService(std::move(owned));
        window = std::make_unique<TDemoWindow>();
        TOstrel *c = window->Ostrel1;
        // Connection name, directory and password have to be set before FinishLoading(), which
        // completes the loading with these values.
        c->SetDatabaseName(QStringLiteral("dbDemoTest"));
        c->SetDatabaseDir(store.dir());
        c->SetPassword(store.tablePassword());
        c->FinishLoading();
    }
    void TearDown() override
    {
        // The window goes while the scripted dialogs are still installed, since closing it may
        // need them.
        window.reset();
        setDialogService(std::move(previous));
    }
    bool login(const QString &name, const QString &password)
    {
        // The handler takes the place of a login dialog: it fills in name and password and reports
        // OK. It captures by value because it stays set on the component after this function has
        // returned.
        window->Ostrel1->SetOnLogin([=](QString &n, QString &p, int &result) {
            n = name;
            p = password;
            result = mrOk;
        });
        return window->Ostrel1->Login();
    }
    QAction *item(const char *name)
    {
        // A submenu is a QMenu, but its visible and enabled states belong to its menuAction().
        // Returning that lets the tests treat submenus and items alike; an unknown name gives
        // null.
        if (auto *menu = window->findChild<QMenu *>(QLatin1String(name)))
            return menu->menuAction();
        return window->findChild<QAction *>(QLatin1String(name));
    }

    // Declared before the window, so the store is destroyed after it.
    TempStore store;
    ScriptedDialogs *scripted = nullptr;
    std::unique_ptr<TDemoWindow> window;
    std::unique_ptr<DialogService> previous;
};

} // namespace

TEST_F(DemoTest, EveryMenuItemHasAName)
{
    for (QAction *action : window->menuBar()->findChildren<QAction *>())
        EXPECT_FALSE(action->objectName().isEmpty()) << qPrintable(action->text());
    for (QMenu *menu : window->menuBar()->findChildren<QMenu *>())
        EXPECT_FALSE(menu->objectName().isEmpty()) << qPrintable(menu->title());
    EXPECT_FALSE(item("actImprimir")->isEnabled());
}

// Loaded without a login (AutoLogin=false): the whole menu is closed and the
// demo shows its own way in; the restricted user's administration item opens
// nothing, with the catalog's words.
TEST_F(DemoTest, NobodyLoggedInSeesAClosedMenuAndOnlyAdministratorsAdminister)
{
    for (QAction *action : window->menuBar()->findChildren<QAction *>())
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
    auto *enter = window->findChild<QPushButton *>(QStringLiteral("btnEntrar"));
    ASSERT_NE(enter, nullptr);
    // The window is never shown in this test, so isVisible() would be false anyway; isVisibleTo()
    // tells whether the button would appear with it.
    EXPECT_TRUE(enter->isVisibleTo(window.get()));

    window->Ostrel1->SetOnLogin([this](QString &n, QString &p, int &result) {
        n = QStringLiteral("master");
        p = store.masterPassword();
        result = mrOk;
    });
    enter->click();
    ASSERT_TRUE(window->Ostrel1->isLoggedIn());
    EXPECT_FALSE(enter->isVisibleTo(window.get()));
    EXPECT_TRUE(item("actClientes")->isEnabled());
    ASSERT_TRUE(seedDemoUser(window->menuBar(), QStringLiteral("demo"), QStringLiteral("demo123")));

    ASSERT_TRUE(login(QStringLiteral("demo"), QStringLiteral("demo123")));
    scripted->clear();
    // Emitting the signal runs the connected handler although the menu is closed to this user, so
    // the refusal tested is the handler's own.
    emit item("actAdministracao")->triggered(false); // hidden from demo; its signal alone
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40820)});
    // The global pointer is null while no administration window is open.
    EXPECT_EQ(UsersAdministration, nullptr);
}

TEST_F(DemoTest, SeededUserSeesARestrictedMenuAndMasterAllOfIt)
{
    ASSERT_TRUE(login(QStringLiteral("master"), store.masterPassword()));
    ASSERT_TRUE(seedDemoUser(window->menuBar(), QStringLiteral("demo"), QStringLiteral("demo123")));
    // Seeding an existing user returns false and keeps the old password: the login with demo123
    // below still works.
    EXPECT_FALSE(seedDemoUser(window->menuBar(), QStringLiteral("demo"), QStringLiteral("x")));

    ASSERT_TRUE(login(QStringLiteral("demo"), QStringLiteral("demo123")));
    EXPECT_EQ(window->Ostrel1->User()->ProfileName, QStringLiteral("Demonstração"));
    EXPECT_FALSE(item("mnuRelatorios")->isVisible());
    EXPECT_FALSE(item("actAdministracao")->isVisible());
    EXPECT_FALSE(item("actFornecedores")->isVisible());
    EXPECT_TRUE(item("actClientes")->isVisible());
    EXPECT_TRUE(item("actClientes")->isEnabled());
    EXPECT_TRUE(item("actTrocarUsuario")->isEnabled());
    EXPECT_FALSE(item("actImprimir")->isEnabled()); // disabled by the host

    // Logging in again replaces the previous user's rights, so the items hidden from demo come
    // back.
    ASSERT_TRUE(login(QStringLiteral("master"), store.masterPassword()));
    EXPECT_TRUE(item("mnuRelatorios")->isVisible());
    EXPECT_TRUE(item("actAdministracao")->isEnabled());
    // Full rights do not open an item that the host itself has disabled.
    EXPECT_FALSE(item("actImprimir")->isEnabled());
}

TEST_F(DemoTest, TourSavesTheAdministrationPagesAndLeavesTheUsersUnfiltered)
{
    ASSERT_TRUE(login(QStringLiteral("master"), store.masterPassword()));
    ASSERT_TRUE(seedDemoUser(window->menuBar(), QStringLiteral("demo"), QStringLiteral("demo123")));
    window->show();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    TDemoTour tour(out.path());
    // The names are used by position, one picture each, so saved() must list them in this order.
    const QStringList names{QStringLiteral("05-admin-users.png"), QStringLiteral("06-admin-profiles.png"),
                            QStringLiteral("07-admin-access.png"), QStringLiteral("08-admin-user-data.png"),
                            QStringLiteral("09-new-user.png"), QStringLiteral("10-admin-audit.png"),
                            QStringLiteral("13-admin-why.png"), QStringLiteral("14-rights-report.png")};
    ASSERT_TRUE(tour.saveAdministration(window.get(), window->menuBar(), names));

    ASSERT_EQ(tour.saved().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(QFileInfo(tour.saved()[i]).fileName(), names[i]);
        EXPECT_FALSE(QImage(tour.saved()[i]).isNull()) << qPrintable(names[i]);
    }
    // The window is gone and its users filter with it.
    EXPECT_EQ(UsersAdministration, nullptr);
    // The table is shared with the rest of the program; a filter left behind would hide users from
    // it.
    EXPECT_FALSE(Users->tblUsers->isFiltered());
    EXPECT_TRUE(Users->tblUsers->filter().isEmpty());
}

TEST_F(DemoTest, TourSavesTheAuditPageALockedUserAndAMessage)
{
    ASSERT_TRUE(login(QStringLiteral("master"), store.masterPassword()));
    ASSERT_TRUE(seedDemoUser(window->menuBar(), QStringLiteral("demo"), QStringLiteral("demo123")));
    window->show();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    TDemoTour tour(out.path());
    // Six names give six pictures, against eight in the test above: the length of the list decides
    // how many are saved.
    ASSERT_TRUE(tour.saveAdministration(window.get(), window->menuBar(),
                                        {QStringLiteral("a.png"), QStringLiteral("b.png"),
                                         QStringLiteral("c.png"), QStringLiteral("d.png"),
                                         QStringLiteral("e.png"), QStringLiteral("10-admin-audit.png")}));
    ASSERT_EQ(tour.saved().size(), 6);
    EXPECT_FALSE(QImage(tour.saved().last()).isNull());

    ASSERT_TRUE(tour.saveUserRow(window.get(), window->menuBar(), QStringLiteral("demo"),
                                 QStringLiteral("11-admin-locked-user.png")));
    EXPECT_FALSE(tour.saveUserRow(window.get(), window->menuBar(), QStringLiteral("nobody"),
                                  QStringLiteral("none.png")));
    // Six pages and one user row; the unknown user added no file.
    ASSERT_EQ(tour.saved().size(), 7);

    // A real message box, as the login's warning shows one: saved, answered No.
    auto previous = setDialogService(std::make_unique<QtDialogs>());
    // Has to be armed first: messageBox() returns only when the box is closed, so the picture and
    // the answer must come while it is open.
    tour.armMessage(QStringLiteral("12-expiry-warning.png"));
    const MessageButton answer = dialogs().messageBox(MessageKind::Confirmation,
                                                      QStringLiteral("Sua senha expira em 3 dias."),
                                                      MbYes | MbNo);
    // The local variable hides the fixture's member of the same name. It has kept the scripted
    // service alive meanwhile, while the member still holds the service that TearDown restores.
    setDialogService(std::move(previous));
    EXPECT_EQ(answer, MbNo);
    EXPECT_TRUE(tour.messageSaved());
    ASSERT_EQ(tour.saved().size(), 8);
    EXPECT_FALSE(QImage(tour.saved().last()).isNull());

    // The second factor's enrolment dialog and code prompt, closed after.
    tour.saveSecondFactor(QStringLiteral("demo"), QStringLiteral("15-mfa-enrolment.png"),
                          QStringLiteral("16-mfa-code-prompt.png"));
    // Two more files after the eight, so the enrolment is at index 8 and the prompt at 9.
    ASSERT_EQ(tour.saved().size(), 10);
    const QImage enrolment(tour.saved().at(8));
    const QImage prompt(tour.saved().at(9));
    EXPECT_FALSE(enrolment.isNull());
    EXPECT_FALSE(prompt.isNull());
    EXPECT_GT(enrolment.height(), prompt.height()); // the QR code is in it
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
