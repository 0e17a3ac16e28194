// Lockout, the login's audit events, the expiry warnings, the remembered
// user name and the idle lock.
#include "componentfixture.h"

#include "component/idlelock.h"
#include "component/sessionwatch.h"
#include "component/settingsloader.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/securitytables.h"
#include "store/sessionregistry.h"
#include "store/sitepolicy.h"
#include "texts/catalog.h"

#include "platform/db/session.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

// Name of the environment variable through which the two-process test hands its store's directory
// to the child. In a plain run it is unset, and the child's test skips itself.
const QString kChildDir = QStringLiteral("OSTREL_LOCKOUT_CHILD_DIR");

} // namespace

// Drives a component through scripted logins and reads back what the store recorded. Every helper
// here works through the component, so a test calls makeComponent() first, or builds one itself as
// the child process does.
class AccountSecurityTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // QSettings outlives a single test, so a name stored by an earlier login would otherwise
        // be offered in the login dialog and upset the tests of the remembered name.
        QSettings().remove(QStringLiteral("Ostrel")); // no name remembered yet
    }

    // The store behind the component's own connection, so a test sees what the login wrote. It
    // needs an existing component with a connection.
    odb::Store &securityStore() { return component->connection()->store(); }

    // The kinds of the recorded events, oldest first, as "kind(user:detail)".
    QString events()
    {
        QStringList parts;
        const auto all = AuditTrail::Read(securityStore(), {});
        // Read() gives the newest event first. Walking it backwards puts the events in the order
        // they happened.
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            parts.append(QStringLiteral("%1(%2:%3)").arg(it->kind, it->userName, it->detail));
        return parts.join(QLatin1Char(','));
    }

    // Like events(), but keeps only the kinds that begin with "login" or "account". Other events,
    // such as password_changed, then cannot disturb a comparison of the whole string.
    QString loginEvents()
    {
        QStringList parts;
        const auto all = AuditTrail::Read(securityStore(), {});
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->kind.startsWith(QLatin1String("login")) || it->kind.startsWith(QLatin1String("account")))
                parts.append(QStringLiteral("%1(%2:%3)").arg(it->kind, it->userName, it->detail));
        }
        return parts.join(QLatin1Char(','));
    }

    // n logins of name with a wrong password, one attempt each.
    void failLogins(const QString &name, int n)
    {
        for (int i = 0; i < n; ++i) {
            // The second entry cancels the prompt that follows the refusal. Login() then returns
            // false after exactly one wrong password, and n passes make n failures.
            scriptLogins({{name, QStringLiteral("wrong")}, {QString(), QString(), mrCancel}});
            EXPECT_FALSE(component->Login());
        }
    }
};

TEST_F(AccountSecurityTest, FifthFailureLocksAndTheRightPasswordIsThenRefusedAlike)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // The default threshold is 5. Stopping at four first shows that the lock comes with the fifth
    // failure and not earlier.
    failLogins(QStringLiteral("ana"), 4);
    EXPECT_FALSE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    failLogins(QStringLiteral("ana"), 1);
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));

    // Locked: the right password gets the words of a wrong one.
    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40002)});
    // 40002 answers a wrong password or a locked account, 40003 an unknown name. Their texts must
    // stay equal, or the message would tell which names exist.
    EXPECT_EQ(Catalog::text(40002), Catalog::text(40003));
    // The fifth failure writes two events, its own and then the lock. The trail gives "locked" as
    // the reason for the last attempt, which the message on the screen keeps to itself.
    EXPECT_EQ(loginEvents(),
              QStringLiteral("login_failed(ana:wrong password),login_failed(ana:wrong password),"
                             "login_failed(ana:wrong password),login_failed(ana:wrong password),"
                             "login_failed(ana:wrong password),account_locked(ana:5 failures),"
                             "login_failed(ana:locked)"));
}

TEST_F(AccountSecurityTest, LockRunsOutAfterItsPeriodAndFailuresOutsideTheWindowStartAgain)
{
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    // The clock reads the local variable by reference, so assigning to now moves the time for the
    // component and the store without any waiting.
    SecurityClock::setSource([&now] { return now; });
    makeComponent();
    // The site's settings; a host's could only make them stricter.
    SitePolicy site;
    // Three failures within 10 minutes lock the account for 20 minutes. The component keeps its
    // own threshold of 5, so the lock at the third failure below shows that the site's lower
    // number holds.
    site.lockoutThreshold = 3;
    site.lockoutWindowMinutes = 10;
    site.lockoutMinutes = 20;
    SitePolicyStore::Write(securityStore(), site);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));

    failLogins(QStringLiteral("ana"), 2);
    now = now.addSecs(11 * 60); // the window has run out: counting starts again
    // Two failures at 10:00 and two at 10:11. Added up they would be four and over the threshold
    // of 3, but the first two lie outside the 10 minutes, so the count stands at two.
    failLogins(QStringLiteral("ana"), 2);
    EXPECT_FALSE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    // The third failure inside the new window, at 10:11, sets the lock, which therefore lasts
    // until 10:31.
    failLogins(QStringLiteral("ana"), 1);
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));

    // 10:30, one minute before the lock runs out: the right password is still refused.
    now = now.addSecs(19 * 60);
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    // 10:32, one minute after the end. The refused attempt at 10:30 did not prolong the lock, or
    // this login would fail too.
    now = now.addSecs(2 * 60);
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(AccountState::LastLogin(securityStore(), QStringLiteral("ana")), now);
}

TEST_F(AccountSecurityTest, ASiteThresholdOfZeroNeverLocks)
{
    makeComponent();
    SitePolicy site;
    site.lockoutThreshold = 0;
    SitePolicyStore::Write(securityStore(), site);
    // The component's own threshold has to go to zero as well. Its default of 5 is stricter than
    // the site's "never" and would still lock the account.
    component->SetLockoutThreshold(0);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // Eight failures are well past the default threshold of 5, so a default still in force would
    // show here.
    failLogins(QStringLiteral("ana"), 8);
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
}

TEST_F(AccountSecurityTest, NegativeSettingsAreRefused)
{
    makeComponent();
    EXPECT_THROW(component->SetLockoutThreshold(-1), EOstrelError);
    EXPECT_THROW(component->SetIdleLockMinutes(-5), EOstrelError);
    // The refused calls left the threshold at 5 and the idle minutes at 0. The values after that
    // were never set in this test, so these lines also pin down the defaults.
    EXPECT_EQ(component->LockoutThreshold(), 5);
    EXPECT_EQ(component->LockoutWindowMinutes(), 15);
    EXPECT_EQ(component->LockoutMinutes(), 15);
    EXPECT_EQ(component->AuditRetentionDays(), 365);
    EXPECT_EQ(component->ExpiryWarningDays(), 7);
    EXPECT_TRUE(component->RememberUserName());
    EXPECT_EQ(component->IdleLockMinutes(), 0);
}

// Each attempt waits before its password is compared, by the failures
// recorded before it: the first none, then 1 s, 2 s, ... capped at 30 s.
TEST_F(AccountSecurityTest, SuperuserIsNeverLockedButWaitsLongerAfterEachFailure)
{
    makeComponent();
    failLogins(QStringLiteral("master"), 8);
    // Eight attempts make seven waits, because the first has no failure before it. The wait
    // doubles from 1 s to 16 s; the next step would be 32 s and is cut to 30 s, as is the one
    // after it.
    EXPECT_EQ(sleeps, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_FALSE(AccountState::IsLocked(securityStore(), QStringLiteral("master")));
    // The right password waits like any other attempt.
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // Eight failures came before this login, so it waits the capped 30 s even though its password
    // is right.
    EXPECT_EQ(sleeps.last(), 30000);
    // A success forgets the failures: the next attempt waits nothing, the
    // one after it 1 s.
    sleeps.clear();
    failLogins(QStringLiteral("master"), 2);
    EXPECT_EQ(sleeps, QList<int>{1000});
    EXPECT_FALSE(loginEvents().contains(QLatin1String("account_locked")));
}

TEST_F(AccountSecurityTest, UnknownNamesAreCountedButRecordedAsUnknown)
{
    makeComponent();
    // Six failures are one more than the default threshold. The next attempt must still be told
    // and recorded as an unknown name, never as a locked account, which would set it apart.
    failLogins(QStringLiteral("nobody"), 6);
    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("nobody"), QStringLiteral("x")));
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40003)});
    // Kept as the name's digest: the text itself may be a password.
    EXPECT_TRUE(loginEvents().endsWith(QLatin1String(":unknown name)")));
    EXPECT_FALSE(loginEvents().contains(QLatin1String("nobody")));
    // None of the seven attempts waited, unlike those on the superuser's name above.
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(AccountSecurityTest, UnlockLetsTheAccountInAgain)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    failLogins(QStringLiteral("ana"), 5);
    ASSERT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    // Unlock() returns whether there was a lock to lift: true the first time, false when called
    // again on an account that is already open.
    EXPECT_TRUE(AccountState::Unlock(securityStore(), QStringLiteral("ana")));
    EXPECT_FALSE(AccountState::Unlock(securityStore(), QStringLiteral("ana")));
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    // The count started again: four more failures do not lock.
    failLogins(QStringLiteral("ana"), 4);
    // Five failures before the unlock and four after it make nine. The account stays open only
    // because the first five no longer count.
    EXPECT_FALSE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
}

TEST_F(AccountSecurityTest, InactiveAndExpiredFailuresAreRecordedWithTheirReason)
{
    makeComponent();
    UserRow inactive;
    inactive.name = QStringLiteral("ina");
    inactive.password = QStringLiteral("pw");
    inactive.active = false;
    addUser(inactive);
    UserRow expired;
    expired.name = QStringLiteral("exp");
    expired.password = QStringLiteral("pw");
    expired.expire = true;
    // Expiring today already counts as expired: the expiration day is the first day on which the
    // account is refused.
    expired.expiration = SecurityClock::today();
    addUser(expired);
    EXPECT_FALSE(loginAs(QStringLiteral("ina"), QStringLiteral("pw")));
    EXPECT_FALSE(loginAs(QStringLiteral("exp"), QStringLiteral("pw")));
    // Both passwords are right, so the recorded reason is the state of the account and not "wrong
    // password".
    EXPECT_EQ(loginEvents(), QStringLiteral("login_failed(ina:inactive),login_failed(exp:expired)"));
    // The deactivation is the login's own: no "user changed" for it.
    EXPECT_FALSE(events().contains(QLatin1String("user_changed")));
}

// The second process: logs in wrongly as many times as asked on the store
// the first one names, then ends. Skipped when run on its own.
TEST_F(AccountSecurityTest, ChildProcessFailsLogins)
{
    // The parent's test sets this variable. Without it there is no shared store to work on, and
    // the test ends as skipped, not as failed.
    const QString dir = qEnvironmentVariable(qPrintable(kChildDir));
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the second process of the lockout test";
    // Built by hand instead of with makeComponent(), because the database directory must be the
    // parent's store and not the one this process's own fixture made.
    component = new TOstrel(window.get());
    component->setObjectName(QStringLiteral("Ostrel1"));
    component->SetDatabaseName(QLatin1String(kDatabaseName));
    component->SetDatabaseDir(dir);
    component->SetPassword(QStringLiteral("secret"));
    component->FinishLoading();
    // Three failures are below the threshold of 5 in this process alone. An unexpected login
    // success makes the test fail, and the parent sees that as a non-zero exit code.
    failLogins(QStringLiteral("ana"), 3);
}

TEST_F(AccountSecurityTest, FailuresOfTwoProcessesSharingTheStoreAddUp)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // Two failures here stay below the threshold as well, so neither process could lock the
    // account without the other's count.
    failLogins(QStringLiteral("ana"), 2);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildDir, store->dir());
    // The child then opens no windows on a display, so it also runs where there is none.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Runs this same test program again, with a filter that picks only the child's test. The name
    // in the filter must follow if that test or its fixture is renamed, or the child would run
    // nothing.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AccountSecurityTest.ChildProcessFailsLogins")});
    // Also false if the child could not be started or takes longer than a minute. The assertion
    // stops the test here, since the exit code would mean nothing then.
    ASSERT_TRUE(child.waitForFinished(60000));
    // A skipped child exits with 0 too. That case shows up below instead, where two failures alone
    // would not have locked the account.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();

    // 2 here + 3 there: locked for this process too.
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_TRUE(loginEvents().contains(QLatin1String("account_locked(ana:5 failures)")));
}

TEST_F(AccountSecurityTest, StoreMadeWithoutTheNewTablesGainsThemAtFirstOpenWithRowsKept)
{
    {
        // The tables are dropped through a separate connection, which is closed before the
        // component opens the same store. The component then meets the store as one that never had
        // them.
        odb::Database db;
        db.setDatabaseName(QStringLiteral("dbOld"));
        db.setParams({QStringLiteral("PATH=") + store->dir()});
        odb::Session::instance().addPassword(store->scrambledPassword());
        db.open();
        db.store().exec(QStringLiteral("DROP TABLE events"));
        db.store().exec(QStringLiteral("DROP TABLE accstate"));
        db.store().exec(QStringLiteral("DROP TABLE pwdchange"));
        // Makes sure the drop took effect. Otherwise the checks after makeComponent() would pass
        // without anything having been created.
        EXPECT_FALSE(db.store().hasTable(QStringLiteral("events")));
        db.close();
    }
    makeComponent();
    EXPECT_TRUE(securityStore().hasTable(QStringLiteral("events")));
    EXPECT_TRUE(securityStore().hasTable(QStringLiteral("accstate")));
    EXPECT_TRUE(securityStore().hasTable(QStringLiteral("pwdchange")));
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // The superuser's row survived, since the login works, and the new events table holds no login
    // or account event but this one.
    EXPECT_EQ(loginEvents(), QStringLiteral("login_ok(master:)"));
}

// Days before the profile's change falls due: a warning from N days down to
// one day; none the day before that; on the day itself the change is forced.
struct ExpiryCase {
    const char *name;
    int daysLeft;
    // The account expiry test reads this field as well, for its own notice: both warnings share
    // the same boundary days.
    bool passwordWarning;
    // For a password, the change is forced on this day; for an account, the login is refused.
    // Either way the login does not succeed in these tests.
    bool forced;
};

// Each case runs through both tests below, once for a password that falls due and once for an
// account that expires.
class ExpiryWarningTest : public AccountSecurityTest,
                          public ::testing::WithParamInterface<ExpiryCase>
{
};

TEST_P(ExpiryWarningTest, PasswordWarningOnTheBoundaryDays)
{
    const ExpiryCase c = GetParam();
    DialogDriver driver; // cancels the forced change's dialog
    makeComponent();
    const int profile = addProfile(QStringLiteral("Aging"), 2, true, 30);
    UserRow row;
    row.name = QStringLiteral("ana");
    row.password = QStringLiteral("pw");
    row.profileId = profile;
    // Counts back from the due day of a 30-day profile. With 7 days left the last change was 23
    // days ago; with 0 left it was 30 days ago and the change is due today.
    row.lastChange = SecurityClock::today().addDays(c.daysLeft - 30);
    addUser(row);
    scripted->clear();
    // The warning is a question, and "no" lets the login go on with the old password. Answers are
    // queued beforehand because the question comes up inside loginAs().
    scripted->answerMessages({MbNo, MbNo});
    const bool in = loginAs(QStringLiteral("ana"), QStringLiteral("pw"));
    const QString warning = Catalog::format(40160, QString::number(c.daysLeft));
    EXPECT_EQ(scripted->texts().contains(warning), c.passwordWarning) << scripted->texts().join('|').toStdString();
    EXPECT_EQ(scripted->texts().contains(Catalog::text(40109)), c.forced);
    // On the due day the driver cancels the change, and without a new password the login fails. On
    // the other days it succeeds, warned or not.
    EXPECT_EQ(in, !c.forced);
}

TEST_P(ExpiryWarningTest, AccountExpiryNoticeOnTheBoundaryDays)
{
    const ExpiryCase c = GetParam();
    makeComponent();
    UserRow row;
    row.name = QStringLiteral("ana");
    row.password = QStringLiteral("pw");
    row.expire = true;
    // With 0 days left the expiration date is today, which is the case that must be refused.
    row.expiration = SecurityClock::today().addDays(c.daysLeft);
    addUser(row);
    scripted->clear();
    const bool in = loginAs(QStringLiteral("ana"), QStringLiteral("pw"));
    const QString notice = Catalog::format(40161, QString::number(c.daysLeft));
    EXPECT_EQ(scripted->texts().contains(notice), c.passwordWarning);
    EXPECT_EQ(in, !c.forced); // on its expiration day the account is refused
}

// Seven and eight days lie on either side of the default warning period of 7; one and zero lie on
// either side of the due day. The last argument turns each case's name into the test's name, so
// the names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Days, ExpiryWarningTest,
                         ::testing::Values(ExpiryCase{"SevenDays", 7, true, false},
                                           ExpiryCase{"EightDays", 8, false, false},
                                           ExpiryCase{"OneDay", 1, true, false},
                                           ExpiryCase{"DueToday", 0, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AccountSecurityTest, YesToThePasswordWarningOpensThePasswordChange)
{
    DialogDriver driver;
    makeComponent();
    const int profile = addProfile(QStringLiteral("Aging"), 2, true, 30);
    UserRow row;
    row.name = QStringLiteral("ana");
    row.password = QStringLiteral("pw");
    row.profileId = profile;
    // 25 of the 30 days have passed, so 5 are left: inside the warning period, but not yet forced.
    row.lastChange = SecurityClock::today().addDays(-25);
    addUser(row);
    scripted->answerMessages({MbYes});
    // The change dialog opens while loginAs() is still running, so what to type into it must be
    // set before the call.
    driver.change(QStringLiteral("pw"), QStringLiteral("new"));
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(component->User()->Password, QStringLiteral("new"));
    EXPECT_TRUE(events().contains(QLatin1String("password_changed(ana:)")));
}

TEST_F(AccountSecurityTest, ExpiryWarningDaysZeroWarnsNever)
{
    makeComponent();
    SitePolicy site;
    // The component still has its default of 7 days, and the account below expires tomorrow, which
    // would normally bring a notice. The site's zero alone silences it.
    site.expiryWarningDays = 0;
    SitePolicyStore::Write(securityStore(), site);
    UserRow row;
    row.name = QStringLiteral("ana");
    row.password = QStringLiteral("pw");
    row.expire = true;
    row.expiration = SecurityClock::today().addDays(1);
    addUser(row);
    scripted->clear();
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_TRUE(scripted->texts().isEmpty());
}

TEST_F(AccountSecurityTest, LoginDialogOffersTheLastNameAndStartsInThePassword)
{
    DialogDriver driver;
    makeComponent();
    // The remembered name is written by a successful login, so one has to come first.
    driver.typeLogin(QStringLiteral("master"), store->masterPassword());
    ASSERT_TRUE(component->Login());

    QString offered;
    bool passwordFocused = false;
    driver.onLogin([&](TLogin &d) {
        offered = d.Usuario->text();
        // focusWidget() names the field the dialog has chosen for the focus, even when its window
        // is not the active one, so the check does not depend on a window manager.
        passwordFocused = d.focusWidget() == d.Senha;
        d.reject();
    });
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(offered, QStringLiteral("master"));
    EXPECT_TRUE(passwordFocused);

    // The name from the first login was stored, but with the setting off the dialog must start
    // with an empty field.
    component->SetRememberUserName(false);
    driver.onLogin([&](TLogin &d) {
        offered = d.Usuario->text();
        d.reject();
    });
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(offered, QString());
}

TEST_F(AccountSecurityTest, FailedLoginIsNotRemembered)
{
    DialogDriver driver;
    makeComponent();
    driver.typeLogin(QStringLiteral("master"), store->masterPassword());
    ASSERT_TRUE(component->Login());
    // Two steps for a single Login() call: the wrong login, then the prompt that follows it. The
    // second step reads the offered name and cancels.
    driver.typeLogin(QStringLiteral("other"), QStringLiteral("bad"));
    QString offered;
    driver.onLogin([&](TLogin &d) {
        offered = d.Usuario->text();
        d.reject();
    });
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(offered, QStringLiteral("master"));
}

// The settings file is rewritten only when the remembered name changes: a
// rewrite replaces the file (a new inode), which the same name logging in
// again must not cause; another name still replaces the remembered one.
TEST_F(AccountSecurityTest, SameNameAgainLeavesTheSettingsFileAlone)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // Gives the inode number of the file QSettings uses, or -1 if there is no such file.
    const auto inode = [] {
        QSettings settings;
        struct stat info {};
        return ::stat(QFile::encodeName(settings.fileName()).constData(), &info) == 0
            ? qint64(info.st_ino) : qint64(-1);
    };
    const auto remembered = [this] {
        // The name is kept under the component's object name, so two components in one host would
        // each remember their own.
        return QSettings().value(QStringLiteral("Ostrel/%1/LastUserName")
                                     .arg(component->objectName())).toString();
    };
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    ASSERT_EQ(remembered(), QStringLiteral("master"));
    const qint64 first = inode();
    // Without a file both readings would be -1, and the comparison after the second login would
    // pass for nothing.
    ASSERT_NE(first, -1);
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_EQ(inode(), first);
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(remembered(), QStringLiteral("ana"));
    EXPECT_NE(inode(), first);
}

// Tests the idle lock with a clock that moves by hand. CheckIdle() blocks inside the lock's modal
// dialog, so a test queues its actions with whenLocked() first, and a timer calls pump() from
// within that loop to carry them out.
class IdleLockTest : public AccountSecurityTest
{
protected:
    void SetUp() override
    {
        AccountSecurityTest::SetUp();
        now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        SecurityClock::setSource([this] { return now; });
    }

    // Acts on the lock dialog from inside its modal loop.
    void whenLocked(std::function<void(TIdleLockDialog &)> action)
    {
        // Actions run in the order they were queued, one for each time pump() finds the lock
        // dialog open.
        actions.push_back(std::move(action));
    }

    void pump()
    {
        TIdleLock *lock = component ? component->idleLock() : nullptr;
        // The component, its idle lock and the dialog may each be missing, so they are asked for
        // afresh at every tick. The busy flag keeps a tick out while an action runs: an action may
        // open another modal loop, such as the other user's login, in which the timer goes on
        // firing.
        if (lock && lock->Dialog() && lock->Dialog()->isVisible() && !busy) {
            busy = true;
            if (actions.empty()) {
                // The dialog is open but no action was planned for it. It is counted and answered
                // with the superuser's password, so that the test goes on to its check of
                // unexpected instead of hanging in the modal loop.
                ++unexpected;
                lock->Dialog()->Senha->setText(store->masterPassword());
                lock->Dialog()->accept();
            } else {
                auto action = std::move(actions.front());
                // Taken off the queue before it runs, so the next tick finds the following action.
                actions.pop_front();
                action(*lock->Dialog());
            }
            busy = false;
        }
    }

    QDateTime now;
    std::deque<std::function<void(TIdleLockDialog &)>> actions;
    bool busy = false;
    int unexpected = 0;
};

TEST_F(IdleLockTest, LocksAfterTheIdleMinutesAndAsksTheCurrentPassword)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] { pump(); });
    timer.start(2);
    makeComponent();
    component->SetIdleLockMinutes(2);
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    ASSERT_NE(component->idleLock(), nullptr);
    now = now.addSecs(60);
    // Only 60 of the 120 seconds have passed.
    EXPECT_FALSE(component->idleLock()->CheckIdle());

    // Input restarts the count.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &key);
    now = now.addSecs(119);
    // 179 seconds since the login but 119 since the key press. The lock stays away only because
    // the key restarted the count.
    EXPECT_FALSE(component->idleLock()->CheckIdle());

    // Exactly 120 seconds since the key: reaching the limit is enough, it need not be exceeded.
    now = now.addSecs(1);
    whenLocked([](TIdleLockDialog &d) {
        d.Senha->setText(QStringLiteral("wrong"));
        d.accept();
    });
    whenLocked([this](TIdleLockDialog &d) {
        d.Senha->setText(store->masterPassword());
        d.accept();
    });
    scripted->clear();
    // True means that the lock came up during this call. By the time it returns, the second action
    // has already lifted it.
    EXPECT_TRUE(component->idleLock()->CheckIdle());
    EXPECT_FALSE(component->idleLock()->isLocked());
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40002)});
    // The wrong password counted as a failed login of the current user.
    EXPECT_TRUE(loginEvents().endsWith(
        QLatin1String("login_failed(master:wrong password (idle lock))")));
    // The wrong password was the first failure and the right one waited 1 s for it, by the same
    // rule as at the login.
    EXPECT_EQ(sleeps, QList<int>{1000});
}

TEST_F(IdleLockTest, AnotherUserMayLogInThroughTheNormalLogin)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] { pump(); });
    timer.start(2);
    makeComponent();
    component->SetIdleLockMinutes(1);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // Clicking the button opens the normal login inside the lock, so the other user's entry is
    // scripted beforehand.
    scriptLogins({{QStringLiteral("ana"), QStringLiteral("pw")}});
    whenLocked([](TIdleLockDialog &d) { d.OtherUserBtn->click(); });
    now = now.addSecs(61);
    EXPECT_TRUE(component->idleLock()->CheckIdle());
    EXPECT_EQ(component->User()->UserName, QStringLiteral("ana"));
    // ana has no rights: the menu is restricted anew.
    EXPECT_EQ(state(QStringLiteral("actNew")), QStringLiteral("H"));
}

// A lock that nobody lifts with the password ends the session: cancelled
// (Escape, or the dialog closed), or the password refused three times in a
// row. The host's windows come back with the menu closed, the session's row
// says why, MenuClosed() and SessionEnding() are emitted and the login
// opens (cancelled here: the menu stays closed).
TEST_F(IdleLockTest, ALockNotLiftedWithThePasswordEndsTheSessionAndClosesTheMenu)
{
    struct Case {
        const char *name;
        std::function<void()> script;
        // What is shown during the lock itself; the notice that the session ended is added in the
        // comparison below.
        QStringList messages; // before the session's end is told
    };
    const QString wrong = Catalog::text(40002);
    const Case cases[] = {
        {"cancelled", [this] { whenLocked([](TIdleLockDialog &d) { d.reject(); }); }, {}},
        {"refused three times",
         [this] {
             // One action for each refusal, since the dialog is answered once per action. The
             // three texts in the messages list must match MaxRefusals.
             for (int i = 0; i < TIdleLock::MaxRefusals; ++i)
                 whenLocked([](TIdleLockDialog &d) {
                     d.Senha->setText(QStringLiteral("wrong"));
                     d.accept();
                 });
         },
         {wrong, wrong, wrong}},
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] { pump(); });
    timer.start(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The host's flags again: the previous component left the menu closed.
        for (QAction *a : window->findChildren<QAction *>())
            a->setEnabled(true);
        makeComponent();
        component->SetIdleLockMinutes(1);
        ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
        ASSERT_EQ(state(QStringLiteral("actNew")), QStringLiteral("E"));
        window->show();
        // Noted while the session is open, to find its row in the registry after it has ended.
        const int session = component->sessionWatch()->sessionId();
        QSignalSpy closed(component, &TOstrel::MenuClosed);
        QSignalSpy ending(component, &TOstrel::SessionEnding);
        c.script();
        scriptLogins({}); // the login that follows is cancelled
        scripted->clear();
        now = now.addSecs(61);
        EXPECT_TRUE(component->idleLock()->CheckIdle());
        EXPECT_FALSE(component->idleLock()->isLocked());
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(component->isLoggedIn());
        EXPECT_EQ(closed.count(), 1);
        // Asserted, because the next line reads the first emission and there must be one.
        ASSERT_EQ(ending.count(), 1);
        EXPECT_EQ(ending.at(0).at(0).toString(), Catalog::text(40822));
        EXPECT_EQ(scripted->texts(), c.messages + QStringList{Catalog::text(40822)});
        EXPECT_EQ(handlerCalls, 1);
        // Every item is disabled, where actNew was enabled right after the login.
        for (const QString &name : allItemNames())
            EXPECT_EQ(state(name), QStringLiteral("D")) << qPrintable(name);
        const SessionRegistry::Session row = SessionRegistry::Find(securityStore(), session);
        EXPECT_FALSE(row.isOpen());
        EXPECT_EQ(row.endReason, QStringLiteral("idle_lock"));
        // Nobody is logged in: the lock does not come again.
        now = now.addSecs(120);
        EXPECT_FALSE(component->idleLock()->CheckIdle());
        EXPECT_EQ(unexpected, 0);
        destroyComponent();
    }
}

// A host with more than its main window: a second window, a non-modal
// dialog and a modal one. While the lock is up, through the current user's
// password and through another user's login, nothing of the host can be
// used; afterwards every window is back as it was, and the dialogs were
// not ended by the lock.
TEST_F(IdleLockTest, EveryHostWindowIsCoveredUntilTheLockIsLifted)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] { pump(); });
    timer.start(2);
    makeComponent();
    component->SetIdleLockMinutes(1);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));

    window->show();
    QWidget second;
    second.setObjectName(QStringLiteral("second"));
    second.show();
    QDialog tool(window.get());
    tool.show();
    QDialog modal(window.get());
    modal.setModal(true);
    modal.show();
    QWidget closedBefore; // never shown: stays hidden
    // Counts the dialogs' finished() signals. One caused by the lock would tell the host that the
    // user had closed its dialog.
    int finished = 0;
    for (QDialog *dialog : {&tool, &modal})
        QObject::connect(dialog, &QDialog::finished, [&finished] { ++finished; });
    // "V"/"H" visible or hidden, then "E"/"D" enabled or disabled.
    auto host = [&] {
        QStringList out;
        for (QWidget *w : {static_cast<QWidget *>(window.get()), &second,
                           static_cast<QWidget *>(&tool), static_cast<QWidget *>(&modal),
                           &closedBefore})
            out << QString(w->isVisible() ? QLatin1Char('V') : QLatin1Char('H'))
                       + (w->isEnabled() ? QLatin1Char('E') : QLatin1Char('D'));
        return out.join(QLatin1Char(' '));
    };
    const QString open = QStringLiteral("VE VE VE VE HE");
    // The modal dialog is disabled but stays visible, because hiding a QDialog that runs in exec()
    // ends its loop. The others are hidden. The last widget was hidden before and is the same in
    // both lists, so the lock must not show it when it ends.
    const QString covered = QStringLiteral("HE HE HE VD HE");
    ASSERT_EQ(host(), open);

    struct Case {
        const char *name;
        bool otherUser;
    };
    // The order matters: the first case unlocks with the superuser's password, which would no
    // longer fit once the second has made ana the current user.
    for (const Case c : {Case{"own password", false}, Case{"another user", true}}) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        if (c.otherUser) {
            // Takes the place of the login dialog and notes the windows' state at that moment, so
            // the host is seen to stay covered between the lock and the new login.
            component->SetOnLogin([&](QString &name, QString &password, int &result) {
                seen << host();
                name = QStringLiteral("ana");
                password = QStringLiteral("pw");
                result = mrOk;
            });
            whenLocked([&](TIdleLockDialog &d) {
                seen << host();
                d.OtherUserBtn->click();
            });
        } else {
            whenLocked([&](TIdleLockDialog &d) {
                seen << host();
                d.Senha->setText(store->masterPassword());
                d.accept();
            });
        }
        now = now.addSecs(61);
        ASSERT_TRUE(component->idleLock()->CheckIdle());
        // With another user there are two readings, one in the lock and one in the login; with the
        // own password there is only the first.
        EXPECT_EQ(seen, (c.otherUser ? QStringList{covered, covered} : QStringList{covered}));
        EXPECT_EQ(host(), open);
    }
    EXPECT_EQ(component->User()->UserName, QStringLiteral("ana"));
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(unexpected, 0);
}

TEST_F(IdleLockTest, ZeroMinutesHasNoWatcher)
{
    makeComponent();
    EXPECT_EQ(component->idleLock(), nullptr);
    // Setting the minutes creates or removes the watcher at once, without a login. A pointer from
    // idleLock() must therefore not be kept across a change of this setting.
    component->SetIdleLockMinutes(3);
    EXPECT_NE(component->idleLock(), nullptr);
    component->SetIdleLockMinutes(0);
    EXPECT_EQ(component->idleLock(), nullptr);
}

TEST_F(AccountSecurityTest, StoredSettingsAreAppliedAndABadCountIsRefusedByName)
{
    const QString ini = store->scratchDir() + QStringLiteral("/host.ini");
    {
        // The inner block ends this object, which writes the values to the file before a second
        // one reads them.
        QSettings settings(ini, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Ostrel1"));
        // Each value differs from the component's default, so a setting that was not applied would
        // be noticed below.
        settings.setValue(QStringLiteral("LockoutThreshold"), 3);
        settings.setValue(QStringLiteral("LockoutWindowMinutes"), 30);
        settings.setValue(QStringLiteral("LockoutMinutes"), 60);
        settings.setValue(QStringLiteral("AuditRetentionDays"), 90);
        settings.setValue(QStringLiteral("ExpiryWarningDays"), 3);
        settings.setValue(QStringLiteral("RememberUserName"), false);
        settings.setValue(QStringLiteral("IdleLockMinutes"), 10);
    }
    makeComponent(false);
    QSettings settings(ini, QSettings::IniFormat);
    TSettingsLoader::Apply(*component, settings);
    EXPECT_EQ(component->LockoutThreshold(), 3);
    EXPECT_EQ(component->LockoutWindowMinutes(), 30);
    EXPECT_EQ(component->LockoutMinutes(), 60);
    EXPECT_EQ(component->AuditRetentionDays(), 90);
    EXPECT_EQ(component->ExpiryWarningDays(), 3);
    EXPECT_FALSE(component->RememberUserName());
    EXPECT_EQ(component->IdleLockMinutes(), 10);

    // Letters where a count belongs. The error has to name the setting, so that whoever keeps the
    // file can find the line.
    settings.setValue(QStringLiteral("Ostrel1/LockoutMinutes"), QStringLiteral("ten"));
    try {
        TSettingsLoader::Apply(*component, settings);
        ADD_FAILURE() << "a count of letters was accepted";
    } catch (const EOstrelError &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("LockoutMinutes"))) << qPrintable(error.message());
    }
    // The refused text did not replace the 60 applied before it, nor turn it into 0.
    EXPECT_EQ(component->LockoutMinutes(), 60);
}
