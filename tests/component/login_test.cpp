/*
 * Tests the decisions of Login() without the dialog. A handler set on the component supplies name,
 * password and modal result, either from the list given to scriptLogins() or through loginAs().
 * Login() checks the credentials first, then the state of the account, then the age of the
 * password, and may ask for a new password before it succeeds. Messages are recorded by scripted
 * and password dialogs are answered by a DialogDriver, so a test queues its answers before it
 * starts the login and compares the record afterwards.
 */
#include "componentfixture.h"

#include "texts/catalog.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/sitepolicy.h"

class LoginTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        makeComponent();
    }
    // Written out here and not taken from the catalog, so a change of the wording the user sees
    // makes the tests fail.
    const QString badCredentials = QStringLiteral("Nome de usuário inválido ou senha inválida");
    QString notAuthorized(const QString &name)
    {
        return QStringLiteral("Usuário %1 não está mais autorizado a usar esta aplicação, "
                              "contate o administrador.").arg(name);
    }
};

TEST_F(LoginTest, HandlerLeavingModalResultEndsAtOnce)
{
    // With nothing scripted the handler leaves the result as it came in, which is mrCancel, so one
    // call ends the login.
    scriptLogins({});
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(LoginTest, HandlerSeesThePreviousCredentials)
{
    addUser(QStringLiteral("ana"), QStringLiteral("pw1"));
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw1")));
    QStringList seen;
    // The handler gets references to the stored credentials and leaves them and the result alone.
    // The login is therefore cancelled, after it has shown that ana's name and password were
    // offered again.
    component->SetOnLogin([&](QString &name, QString &password, int &result) {
        seen << name << password;
        EXPECT_EQ(result, mrCancel);
    });
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(seen, QStringList({"ana", "pw1"}));
}

TEST_F(LoginTest, ThreeWrongPasswordsFailWithOneMessageEach)
{
    addUser(QStringLiteral("ana"), QStringLiteral("pw1"));
    // The fourth entry is correct on purpose: if a fourth attempt were allowed, the login would
    // succeed and the handler would have been called four times.
    scriptLogins({{"ana", "x"}, {"ana", "y"}, {"ana", "z"}, {"ana", "pw1"}});
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(handlerCalls, 3);
    EXPECT_EQ(scripted->texts(), QStringList({badCredentials, badCredentials, badCredentials}));
    for (const auto &m : scripted->messages()) {
        EXPECT_EQ(m.kind, MessageKind::Warning);
        EXPECT_EQ(m.buttons, MbOk);
    }
    // The record is filled by a match of name and password, so three failures leave it empty.
    EXPECT_TRUE(component->User()->UserName.isEmpty()); // nothing matched
}

TEST_F(LoginTest, AnyOtherModalResultEndsWithoutMessage)
{
    // The credentials are valid, so the refusal can come from the modal result alone. Unknown
    // values such as 3 and -1 are treated like a cancel.
    for (int result : {int(mrCancel), int(mrNone), 3, -1}) {
        scriptLogins({{"master", store->masterPassword(), result}});
        EXPECT_FALSE(component->Login()) << result;
        EXPECT_EQ(handlerCalls, 1);
    }
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(LoginTest, NamesAndPasswordsAreComparedExactly)
{
    addUser(QStringLiteral("ana"), QStringLiteral("Segredo"));
    struct Case {
        const char *name;
        const char *password;
        // 40003 is expected where no user has that exact name and 40002 where the name exists but
        // the password differs. Case and spaces at either end count: "ana " is an unknown name and
        // "Segredo " is a wrong password.
        int catalogId; // 0: success
    } cases[] = {
        {"Master", "master1", 40003}, {"ana ", "Segredo", 40003},  {"ANA", "Segredo", 40003},
        {"ana", "segredo", 40002},    {"ana", "Segredo ", 40002},  {"ana", " Segredo", 40002},
        {"ana", "", 40002},           {"", "Segredo", 40003},      {"ana", "Segredo", 0},
    };
    for (const Case &c : cases) {
        scripted->clear();
        // One entry is scripted, so a failed attempt is followed by a cancel and leaves exactly
        // one message to compare.
        scriptLogins({{QString::fromUtf8(c.name), QString::fromUtf8(c.password)}});
        const bool ok = component->Login();
        EXPECT_EQ(ok, c.catalogId == 0) << c.name << "/" << c.password;
        if (c.catalogId) {
            EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(c.catalogId)))
                << c.name << "/" << c.password;
        }
    }
}

TEST_F(LoginTest, EmptyNameAndPasswordCountAsCancellation)
{
    // Both fields must be empty for this. With one of them filled, as in two cases of the test
    // above, the attempt is checked and answered with a message.
    scriptLogins({{"", ""}});
    EXPECT_FALSE(component->Login());
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(LoginTest, SuccessFillsTheUserRecordAndKeepsTheRow)
{
    const int profile = addProfile(QStringLiteral("Vendas"), 2);
    UserRow row;
    row.name = QStringLiteral("ana");
    row.password = QStringLiteral("pw1");
    row.profileId = profile;
    row.expire = true;
    // Tomorrow is the nearest expiration date that still lets the user in, so the flag and the
    // date can be compared after a successful login.
    row.expiration = SecurityClock::today().addDays(1);
    row.lastChange = QDate(2026, 1, 2);
    const int id = addUser(row);
    // Moves the table away from ana's row. The last check then shows that the login itself put it
    // back on the row of the user who logged in.
    Users->tblUsers->first(); // somewhere else
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw1")));
    const TUser &u = *component->User();
    EXPECT_EQ(u.UserName, QStringLiteral("ana"));
    EXPECT_EQ(u.Password, QStringLiteral("pw1"));
    EXPECT_EQ(u.UserId, id);
    EXPECT_EQ(u.RealName, QStringLiteral("ana real"));
    EXPECT_EQ(u.LastPwdChange, QDate(2026, 1, 2));
    EXPECT_EQ(u.ExpirationDate, row.expiration);
    EXPECT_TRUE(u.UserExpire);
    EXPECT_TRUE(u.UserActive);
    EXPECT_EQ(u.ProfileId, profile);
    EXPECT_EQ(u.ProfileName, QStringLiteral("Vendas"));
    EXPECT_EQ(userField("USER_NAME")->asString(), QStringLiteral("ana"));
}

TEST_F(LoginTest, UserWithoutProfileRowIsSemPerfilAndNeverAsked)
{
    // No profile has the id 77. The login must succeed all the same, with the substitute name and
    // without a forced password change, since there is no profile to demand one.
    addUser(QStringLiteral("ana"), QStringLiteral("pw1"), 77);
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw1")));
    EXPECT_EQ(component->User()->ProfileName, QStringLiteral("Sem Perfil"));
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(LoginTest, MasterPassesInactiveExpiredAndAgeing)
{
    // This profile demands a password change at each login. Together with the inactive flag and
    // the expiration date in 2000, master gets every ground on which another user is refused or
    // asked.
    const int profile = addProfile(QStringLiteral("Sempre"), 1, true, 0);
    ASSERT_TRUE(Users->tblUsers->findKey({QStringLiteral("master")}));
    Users->tblUsers->edit();
    userField("USER_ACTIVE")->setAsBoolean(false);
    userField("USER_EXPIRE")->setAsBoolean(true);
    userField("EXPIRATION_DATE")->setAsDate(QDate(2000, 1, 1));
    userField("PROFILE_ID")->setAsInteger(profile);
    Users->tblUsers->post();
    DialogDriver driver; // any password dialog would be an error
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // No answer was queued in the driver; the count of 0 shows that the password dialog did not
    // open at all.
    EXPECT_EQ(driver.mudaShown(), 0);
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(LoginTest, AccountStatesDecideTheLogin)
{
    const QDate today = SecurityClock::today();
    struct Case {
        const char *name;
        bool active;
        bool expire;
        QDate expiration;
        bool loggedIn;
        // The flag in the table after the attempt. The three expired accounts start as active and
        // end as inactive, so a refused login for expiry also switches the account off.
        bool activeAfter;
    } cases[] = {
        {"inactive", false, false, QDate(), false, false},
        {"exptoday", true, true, today, false, false},
        {"expyest", true, true, today.addDays(-1), false, false},
        {"expempty", true, true, QDate(), false, false},
        {"exptomor", true, true, today.addDays(1), true, true},
        {"noexpire", true, false, today.addDays(-5), true, true},
    };
    // The expiration date is the first day without access: today is refused, tomorrow is let in.
    // An empty date counts as expired when the expire flag is set, and a date five days past is
    // ignored when it is not.
    for (const Case &c : cases) {
        UserRow row;
        row.name = QLatin1String(c.name);
        row.password = QStringLiteral("pw");
        row.active = c.active;
        row.expire = c.expire;
        row.expiration = c.expiration;
        addUser(row);
    }
    for (const Case &c : cases) {
        scripted->clear();
        const QString name = QLatin1String(c.name);
        EXPECT_EQ(loginAs(name, QStringLiteral("pw")), c.loggedIn) << c.name;
        EXPECT_EQ(handlerCalls, 1) << c.name; // refusals end the login at once
        if (!c.loggedIn) {
            EXPECT_EQ(scripted->texts(), QStringList(notAuthorized(name))) << c.name;
        }
        // Looks the row up again by name, so that the check does not depend on where the login
        // left the table.
        ASSERT_TRUE(Users->tblUsers->findKey({name}));
        EXPECT_EQ(userField("USER_ACTIVE")->asBoolean(), c.activeAfter) << c.name;
    }
}

TEST_F(LoginTest, FailedAttemptLeavesTheLastMatchedUser)
{
    addUser(QStringLiteral("ana"), QStringLiteral("pwA"));
    addUser(QStringLiteral("bia"), QStringLiteral("pwB"));
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pwA")));
    // bia exists but her password is wrong, so the attempt matches nobody; the second entry then
    // cancels. The user record must still be ana's, with her password.
    scriptLogins({{"bia", "wrong"}, {"bia", "x", mrCancel}});
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(component->User()->UserName, QStringLiteral("ana"));
    EXPECT_EQ(component->User()->Password, QStringLiteral("pwA"));

    // The password change therefore acts for ana.
    DialogDriver driver;
    // The old password given is ana's, so the change can succeed only if it acts on her record.
    // Both rows are compared afterwards to show that bia's stayed as it was.
    driver.change(QStringLiteral("pwA"), QStringLiteral("novaA"));
    component->ChangeUserPassword();
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("novaA"));
    EXPECT_EQ(storedPassword(QStringLiteral("bia")), QStringLiteral("pwB"));
}

TEST_F(LoginTest, AgeingForcesAChange)
{
    const QDate today = SecurityClock::today();
    struct Case {
        const char *name;
        bool must;
        int interval;
        QDate last;
        // Whether the password dialog must open. An interval of 0 asks even when the change was
        // made today, and an empty date of last change counts as due. With 10 days, a change 10
        // days ago is due and one 9 days ago is not; without the must flag nothing is asked.
        bool asked;
    } cases[] = {
        {"zero", true, 0, today, true},
        {"emptylast", true, 30, QDate(), true},
        {"reached", true, 10, today.addDays(-10), true},
        {"notyet", true, 10, today.addDays(-9), false},
        {"notmust", false, 0, QDate(), false},
    };
    // "notyet" falls due tomorrow: the warning before expiry would ask
    // first; its own tests are in accountsecurity_test.
    SitePolicy site;
    site.expiryWarningDays = 0;
    // Stored through the component's own connection before the first login, so that each login
    // below already reads it.
    SitePolicyStore::Write(component->connection()->store(), site);
    for (const Case &c : cases) {
        const int profile = addProfile(QLatin1String(c.name), 2, c.must, c.interval);
        UserRow row;
        row.name = QLatin1String(c.name);
        row.password = QStringLiteral("old");
        row.profileId = profile;
        row.lastChange = c.last;
        addUser(row);
    }
    for (const Case &c : cases) {
        scripted->clear();
        // A new driver for each case, so the count of dialogs starts at 0. An answer is queued
        // just for the cases in which the dialog is expected.
        DialogDriver driver;
        if (c.asked)
            driver.change(QStringLiteral("old"), QStringLiteral("new"));
        EXPECT_TRUE(loginAs(QLatin1String(c.name), QStringLiteral("old"))) << c.name;
        EXPECT_EQ(driver.mudaShown(), c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(driver.unexpected(), 0) << c.name;
        if (c.asked) {
            // 40109 comes before the dialog and 40004 after the change was stored. The user record
            // must then hold the new password, not the one typed at the login.
            EXPECT_EQ(scripted->texts(), QStringList({Catalog::text(40109), Catalog::text(40004)}))
                << c.name;
            EXPECT_EQ(component->User()->Password, QStringLiteral("new"));
        }
    }
}

TEST_F(LoginTest, RefusingTheForcedChangeFailsTheLogin)
{
    // The interval of 0 makes the password due again right after a change, so the second login
    // below is asked too, although the first one has just stored a new password.
    const int profile = addProfile(QStringLiteral("Sempre"), 2, true, 0);
    addUser(QStringLiteral("ana"), QStringLiteral("old"), profile);
    // Cancel, answer Yes, change; then the login succeeds.
    {
        DialogDriver driver;
        // The driver answers in this order: the first dialog is cancelled, the second gets the
        // change.
        driver.cancelMudaPwd();
        driver.change(QStringLiteral("old"), QStringLiteral("new"));
        // MbOk closes the announcement 40109 and MbYes answers the question 40110 that follows the
        // cancel. Yes opens the dialog a second time, hence two dialogs for one login.
        scripted->answerMessages({MbOk, MbYes});
        EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("old")));
        EXPECT_EQ(driver.mudaShown(), 2);
        EXPECT_EQ(scripted->texts(),
                  QStringList({Catalog::text(40109), Catalog::text(40110), Catalog::text(40004)}));
    }
    // Cancel and answer No: the login fails and nothing is stored.
    scripted->clear();
    {
        DialogDriver driver;
        driver.cancelMudaPwd();
        scripted->answerMessages({MbOk, MbNo});
        // The password is now "new", from the first block, so the credentials are right and the
        // login fails because the change was refused.
        EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("new")));
        EXPECT_EQ(scripted->texts(), QStringList({Catalog::text(40109), Catalog::text(40110)}));
        EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("new"));
    }
}
