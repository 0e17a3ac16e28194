// Fail closed: with nobody logged in, before the first login and from the
// moment a session ends, every item of the host's menu is disabled, the
// administration and the password change do nothing, and the component
// says so through MenuClosed(). Only a successful login opens the menu,
// from the host's flags recorded at loading.
#include "componentfixture.h"

#include "admin/usersadministration.h"
#include "component/settingsloader.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/scrambler.h"
#include "store/sessionregistry.h"
#include "component/sessionwatch.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace {

class FailClosedTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The host's own flags at loading: one item disabled, one hidden.
        action(QStringLiteral("actCopy"))->setEnabled(false);
        action(QStringLiteral("actAbout"))->setVisible(false);
        // Any administration window that opens is closed and counted.
        m_closer.setInterval(2);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->inherits("TUsersAdministration") && modal->isVisible()) {
                ++adminOpened;
                modal->close();
            }
        });
        m_closer.start();
    }

    // Every item as "E"/"D"/"H", in the menu's order.
    QString menu()
    {
        QStringList out;
        for (const QString &name : allItemNames())
            out << state(name);
        return out.join(QString());
    }
    static QString closed() { return QStringLiteral("DDDDDDDDDDDH"); }
    // The superuser's menu: the host's flags.
    static QString hostFlags() { return QStringLiteral("EEEEEEDEEEEH"); }

    // Loads the component from an INI file, as the clerk's host does.
    void loadFromSettings(bool autoLogin)
    {
        const QString ini = settingsDir.filePath(QStringLiteral("host.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.beginGroup(QStringLiteral("Ostrel1"));
            s.setValue(QStringLiteral("AutoLogin"), autoLogin);
            s.setValue(QStringLiteral("DatabaseName"), QLatin1String(kDatabaseName));
            s.setValue(QStringLiteral("DatabaseDir"), store->dir());
            s.setValue(QStringLiteral("Password"), store->tablePassword());
        }
        component = new TOstrel(window.get());
        component->setObjectName(QStringLiteral("Ostrel1"));
        closedSignals = std::make_unique<QSignalSpy>(component, &TOstrel::MenuClosed);
        TSettingsLoader::LoadFile(*component, ini);
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<QSignalSpy> closedSignals;
    int adminOpened = 0;

private:
    QTimer m_closer;
};

TEST_F(FailClosedTest, NobodyLoggedInMeansAClosedMenuNoAdministrationAndNoPasswordChange)
{
    loadFromSettings(false);
    EXPECT_FALSE(component->isLoggedIn());
    EXPECT_EQ(menu(), closed());
    EXPECT_EQ(closedSignals->count(), 1);

    component->UsersAdm();
    EXPECT_EQ(adminOpened, 0);
    EXPECT_EQ(UsersAdministration, nullptr);
    {
        DialogDriver driver;
        component->ChangeUserPassword();
        EXPECT_EQ(driver.mudaShown(), 0);
    }
    EXPECT_EQ(scripted->texts(), (QStringList{Catalog::text(40821), Catalog::text(40821)}));

    // A refused login and a cancelled one leave it closed.
    component->OpenTables();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    scriptLogins({{QStringLiteral("ana"), QStringLiteral("wrong")}, {QString(), QString(), mrCancel}});
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(menu(), closed());
    EXPECT_FALSE(component->isLoggedIn());

    // The superuser's menu comes from the login, with the host's own flags.
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_TRUE(component->isLoggedIn());
    EXPECT_EQ(menu(), hostFlags());
    EXPECT_EQ(closedSignals->count(), 1);
}

// An ended session's account keeps its name in User(), never the right to
// change its password: the old password is not asked for against an empty
// one, and nothing is stored.
TEST_F(FailClosedTest, APasswordChangeAfterTheSessionEndedStoresNothing)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    std::unique_ptr<odb::Store> admin =
        odb::Store::open(store->dir(), {Scrambler::Scramble(store->tablePassword())});
    SessionRegistry::EndSession(*admin, component->sessionWatch()->sessionId(), QString());
    scriptLogins({}); // the login that follows is cancelled
    scripted->answerMessages({MbOk});
    component->sessionWatch()->poll();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(component->isLoggedIn());
    scripted->clear();
    DialogDriver driver;
    driver.change(QString(), QStringLiteral("tomada"));
    component->ChangeUserPassword();
    EXPECT_EQ(driver.mudaShown(), 0);
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40821)});
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("pw"));
}

TEST_F(FailClosedTest, AFailedAutomaticLoginLeavesTheMenuClosed)
{
    DialogDriver driver; // the login dialog opens and is cancelled
    loadFromSettings(true);
    EXPECT_EQ(driver.loginShown(), 1);
    EXPECT_TRUE(component->terminationRequested());
    EXPECT_EQ(menu(), closed());
    EXPECT_EQ(closedSignals->count(), 1);
}

struct EndCase {
    const char *name;
    std::function<void(odb::Store &store, int sessionId)> act;
    bool autoLogin;
};

class SessionEndTest : public FailClosedTest, public ::testing::WithParamInterface<EndCase>
{
};

// The session ends, the login that follows is cancelled: the menu stays
// closed (not the host's flags), MenuClosed() came before SessionEnding(),
// the administration stays shut, and a host that logs in on loading is
// asked to quit as at start-up.
TEST_P(SessionEndTest, ACancelledLoginAfterTheEndLeavesTheMenuClosed)
{
    const EndCase c = GetParam();
    makeComponent(false);
    component->SetAutoLogin(c.autoLogin);
    scriptLogins({{QStringLiteral("master"), store->masterPassword()}}); // an automatic login
    component->FinishLoading();
    component->OpenTables();
    const int ana = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    registerAndGrant(ana, allItemNames());
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    ASSERT_EQ(menu(), hostFlags());
    ASSERT_FALSE(component->terminationRequested());

    QStringList order;
    QObject::connect(component, &TOstrel::MenuClosed, [&] { order << QStringLiteral("MenuClosed:") + menu(); });
    QObject::connect(component, &TOstrel::SessionEnding, [&] { order << QStringLiteral("SessionEnding"); });
    scriptLogins({}); // cancelled
    scripted->clear();
    scripted->answerMessages({MbOk, MbOk});
    // The administrator's workstation: a connection of its own.
    std::unique_ptr<odb::Store> admin =
        odb::Store::open(store->dir(), {Scrambler::Scramble(store->tablePassword())});
    c.act(*admin, component->sessionWatch()->sessionId());
    component->sessionWatch()->poll();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    EXPECT_EQ(order, (QStringList{QStringLiteral("MenuClosed:") + closed(), QStringLiteral("SessionEnding")}));
    EXPECT_EQ(handlerCalls, 1); // the login opened, and was cancelled
    EXPECT_FALSE(component->isLoggedIn());
    EXPECT_EQ(menu(), closed());
    EXPECT_EQ(component->terminationRequested(), c.autoLogin);
    component->UsersAdm();
    EXPECT_EQ(adminOpened, 0);
    EXPECT_EQ(scripted->texts().last(), Catalog::text(40821));

    // The next successful login opens the menu again from the host's flags.
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_EQ(menu(), hostFlags());
}

const EndCase EndCases[] = {
    {"EndedByAnAdministrator",
     [](odb::Store &s, int id) { SessionRegistry::EndSession(s, id, QStringLiteral("Fim do turno")); }, false},
    {"Locked",
     [](odb::Store &s, int) {
         s.write([&] {
             for (int i = 0; i < 5; ++i)
                 AccountState::CountAttempt(s, QStringLiteral("ana"), LockoutPolicy{}, false);
         });
     },
     false},
    {"Deactivated",
     [](odb::Store &s, int) {
         s.write([&] { s.exec(QStringLiteral("UPDATE Users SET USER_ACTIVE = 0 WHERE USER_NAME = 'ana'")); });
     },
     false},
    {"EndedByAnAdministratorWithAutoLogin",
     [](odb::Store &s, int id) { SessionRegistry::EndSession(s, id, QString()); }, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SessionEndTest, ::testing::ValuesIn(EndCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A change of user that fails keeps the session that is open, and its
// menu: a refused account (expired after its password passed) reaches
// neither the user record nor the menu.
TEST_F(FailClosedTest, ARefusedChangeOfUserKeepsTheOpenSessionsUserAndMenu)
{
    makeComponent();
    UserRow expired;
    expired.name = QStringLiteral("bia");
    expired.password = QStringLiteral("pw");
    expired.expire = true;
    expired.expiration = SecurityClock::today().addDays(-1);
    addUser(expired);
    const int ana = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    registerAndGrant(ana, {QStringLiteral("mnuFile"), QStringLiteral("actNew")});
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    const QString anasMenu = menu();
    scripted->answerMessages({MbOk, MbOk, MbOk});
    scriptLogins({{QStringLiteral("bia"), QStringLiteral("pw")}});
    EXPECT_FALSE(component->Login());
    EXPECT_TRUE(component->isLoggedIn());
    EXPECT_EQ(component->User()->UserName, QStringLiteral("ana"));
    EXPECT_EQ(menu(), anasMenu);
}

} // namespace
