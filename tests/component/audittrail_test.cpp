// The audit trail end to end: every kind of event written once and no
// password in the store's events or failed-attempt rows; the audit page,
// the users page's account strip and the purge at the window's opening.
#include "componentfixture.h"

#include "component/menusnapshot.h"

#include "admin/accountstatus.h"
#include "admin/auditpage.h"
#include "admin/audittrailmodel.h"
#include "admin/usersadministration.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "setup/storebuilder.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

namespace {

const QString kAnaPassword = QStringLiteral("Ana-Pw-441");
const QString kWrongPassword = QStringLiteral("Wr0ng-Guess-93");
const QString kNewPassword = QStringLiteral("N3w-Ana-28");

// What the system log received while a test ran, as "priority|line".
QStringList &systemLog()
{
    static QStringList lines;
    return lines;
}

void recordSystemLog(int priority, const QByteArray &line)
{
    systemLog().append(QString::number(priority) + QLatin1Char('|') + QString::fromUtf8(line));
}

} // namespace

class AuditTrailTest : public ComponentFixture
{
protected:
    odb::Store &securityStore() { return component->connection()->store(); }

    std::unique_ptr<TUsersAdministration> openWindow()
    {
        auto admin = std::make_unique<TUsersAdministration>(window.get());
        admin->Prepare(window->menuBar());
        return admin;
    }

    QMap<QString, int> kindCounts()
    {
        QMap<QString, int> counts;
        for (const AuditTrail::Event &e : AuditTrail::Read(securityStore(), {}))
            ++counts[e.kind];
        return counts;
    }

    // Every value of every row of a table of the store, decrypted.
    QStringList rowsOf(const QString &table)
    {
        QStringList values;
        odb::Statement st(securityStore(), QStringLiteral("SELECT * FROM ") + table);
        while (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c)
                values.append(st.raw(c).toString());
        }
        return values;
    }
};

TEST_F(AuditTrailTest, EveryKindIsWrittenOnceAndNoPasswordIsInAnyEvent)
{
    // A rebuild of the existing store by the setup program's code.
    {
        odb::Database db;
        db.setDatabaseName(QStringLiteral("dbRebuild"));
        db.setParams({QStringLiteral("PATH=") + store->dir()});
        db.open();
        StoreBuilder::BuildTables(db, store->scrambledPassword());
        db.close();
    }
    DialogDriver driver;
    makeComponent();
    component->SetLockoutThreshold(1);
    const int profile = addProfile(QStringLiteral("Aging"), 2, true, 0);
    UserRow ana;
    ana.name = QStringLiteral("ana");
    ana.password = kAnaPassword;
    ana.profileId = profile;
    addUser(ana);

    // One failure locks (threshold 1); the administrator unlocks.
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), kWrongPassword));
    // The administrator's menu: the host's flags, as the superuser's login
    // leaves them (nobody's login has opened the closed menu here).
    MenuSnapshot::restore(window->menuBar(), component->snapshotCount());
    auto admin = openWindow(); // registers the menu's items
    ASSERT_TRUE(users()->findKey({QStringLiteral("ana")}));
    scripted->clear();
    admin->AccountStatus->sbUnlockUserClick();
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::format(40177, QStringLiteral("ana"))});

    // The profile forces a change at the login.
    driver.change(kAnaPassword, kNewPassword);
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), kAnaPassword));
    EXPECT_TRUE(driver.idle());

    // The administrator's changes.
    ASSERT_TRUE(users()->findKey({QStringLiteral("ana")}));
    users()->edit();
    userField("REAL_NAME")->setAsString(QStringLiteral("Ana Maria"));
    users()->post();
    Users->tblProfiles->edit();
    Users->tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->setAsInteger(60);
    Users->tblProfiles->post();
    ASSERT_TRUE(users()->findKey({QStringLiteral("ana")}));
    admin->pcPrograms->setCurrentWidget(admin->tsAccessUsers);
    admin->sbApplyClick();
    admin.reset();
    scripted->answerMessages({MbYes, MbOk, MbYes, MbOk});
    ASSERT_TRUE(users()->findKey({QStringLiteral("ana")}));
    users()->remove();
    Users->tblProfiles->remove();

    // The second factor's kinds need an enrolled account; secondfactor_test
    // writes each of them and checks that no secret or code is in them.
    // An ended session needs an administrator's end: livesession_test; the
    // site security's kinds have suites of their own.
    const QStringList elsewhere = {QStringLiteral("session_ended"),
                                   QStringLiteral("passwords_converted"),
                                   QStringLiteral("policy_changed")};
    QMap<QString, int> expected;
    for (const QString &code : AuditTrail::kindCodes())
        if (!code.startsWith(QLatin1String("mfa_")) && !elsewhere.contains(code))
            expected.insert(code, 1);
    EXPECT_EQ(kindCounts(), expected) << QStringList(kindCounts().keys()).join(",").toStdString();

    const QStringList secrets = {kAnaPassword, kWrongPassword, kNewPassword,
                                 store->masterPassword(), store->tablePassword()};
    for (const QString &table : {QStringLiteral("events"), QStringLiteral("accstate")}) {
        const QStringList values = rowsOf(table);
        ASSERT_FALSE(values.isEmpty()) << qPrintable(table);
        for (const QString &secret : secrets) {
            for (const QString &form : {secret, Scrambler::Scramble(secret)}) {
                for (const QString &value : values)
                    EXPECT_FALSE(value.contains(form)) << qPrintable(table) << ": " << qPrintable(value);
            }
        }
    }
}

TEST_F(AuditTrailTest, AuditPageListsNewestFirstFiltersAndExports)
{
    QDateTime now(QDate(2026, 5, 10), QTime(8, 0), Qt::UTC);
    SecurityClock::setSource([&now] { return now; });
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    now = now.addDays(1);
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("bad")));
    now = now.addDays(1);
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    // The administrator (whose menu is whole, so the window registers it).
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));

    auto admin = openWindow();
    TAuditPage *page = admin->tsAudit;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(admin->PageControl->count(), 7); // and the password policy's, the directory's and the sessions'
    admin->FormActivate();
    EXPECT_EQ(admin->PageControl->tabText(3), Catalog::text(40162));

    auto rows = [page] {
        QStringList out;
        const QAbstractItemModel *grid = page->gridAudit->model();
        for (int r = 0; r < grid->rowCount(); ++r)
            out.append(grid->index(r, 3).data().toString() + QLatin1Char('/')
                       + grid->index(r, 4).data().toString());
        return out.join(QLatin1Char(' '));
    };
    page->Refresh();
    // Newest first: the window's registration of the menu, then the logins.
    EXPECT_TRUE(rows().startsWith(QStringLiteral("master/%3 master/%1 ana/%1 ana/%2 master/%1")
                                      .arg(Catalog::text(40183), Catalog::text(40184),
                                           Catalog::text(40196))))
        << qPrintable(rows());

    page->cbAuditUser->setCurrentText(QStringLiteral("ana"));
    page->cbAuditKind->setCurrentIndex(page->cbAuditKind->findData(QStringLiteral("login_failed")));
    page->sbFilterClick();
    EXPECT_EQ(rows(), QStringLiteral("ana/%1").arg(Catalog::text(40184)));
    EXPECT_EQ(page->Model()->event(0).detail, QStringLiteral("wrong password"));

    page->cbAuditUser->setCurrentText(QString());
    page->cbAuditKind->setCurrentIndex(0);
    page->cbxAuditFrom->setChecked(true);
    page->dtpAuditFrom->setDate(QDate(2026, 5, 11));
    page->cbxAuditTo->setChecked(true);
    page->dtpAuditTo->setDate(QDate(2026, 5, 11));
    page->sbFilterClick();
    EXPECT_EQ(rows(), QStringLiteral("ana/%1").arg(Catalog::text(40184)));

    const QString csv = store->scratchDir() + QStringLiteral("/audit.csv");
    ASSERT_TRUE(page->ExportCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("\"2026-05-11 08:00:00\",")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("\"ana\",\"login_failed\",\"wrong password\"")));
    EXPECT_FALSE(page->ExportCsv(store->scratchDir() + QStringLiteral("/no/such/dir/a.csv")));
}

TEST_F(AuditTrailTest, CsvCellsCannotRunAsFormulas)
{
    makeComponent();
    // An account's name is recorded as it is (an unknown one only as its
    // digest), so the formula comes from an account that has it.
    addUser(QStringLiteral("=1+2"), QStringLiteral("pw"));
    EXPECT_FALSE(loginAs(QStringLiteral("=1+2"), QStringLiteral("x")));
    auto admin = openWindow();
    admin->tsAudit->Refresh();
    const QString csv = store->scratchDir() + QStringLiteral("/audit.csv");
    ASSERT_TRUE(admin->tsAudit->ExportCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\"'=1+2\""))) << qPrintable(text);
}

TEST_F(AuditTrailTest, UsersPageShowsLastLoginAndALockedAccountWithItsUnlock)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    addUser(QStringLiteral("bia"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("bia"), QStringLiteral("pw")));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("bad")));

    auto admin = openWindow();
    admin->FormActivate();
    TAccountStatus *status = admin->AccountStatus;
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(users()->findKey({QStringLiteral("ana")}));
    status->Refresh();
    EXPECT_TRUE(status->lblLocked->text().startsWith(Catalog::text(40165)));
    EXPECT_EQ(status->LastLogin->text(), Catalog::text(40198));
    EXPECT_TRUE(status->sbUnlockUser->isEnabled());
    status->sbUnlockUser->click();
    EXPECT_TRUE(status->lblLocked->text().isEmpty());
    EXPECT_FALSE(status->sbUnlockUser->isEnabled());
    EXPECT_FALSE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));

    ASSERT_TRUE(users()->findKey({QStringLiteral("bia")}));
    status->Refresh();
    EXPECT_FALSE(status->LastLogin->text().isEmpty());
    EXPECT_NE(status->LastLogin->text(), Catalog::text(40198));
    EXPECT_TRUE(status->lblLocked->text().isEmpty());
}

TEST_F(AuditTrailTest, OpeningTheWindowRemovesEventsPastTheRetention)
{
    QDateTime now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    SecurityClock::setSource([&now] { return now; });
    makeComponent();
    EXPECT_FALSE(loginAs(QStringLiteral("nobody"), QStringLiteral("x"))); // 2025-01-01
    now = now.addDays(300);
    EXPECT_FALSE(loginAs(QStringLiteral("nobody"), QStringLiteral("y"))); // day 300
    now = now.addDays(100);                                               // day 400
    {
        auto admin = openWindow();
    }
    AuditTrail::Filter failures;
    failures.kind = QStringLiteral("login_failed");
    const auto left = AuditTrail::Read(securityStore(), failures);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().time, now.addDays(-100));
    // Failure rows of a mistyped name whose window has run out go too.
    EXPECT_EQ(rowsOf(QStringLiteral("accstate")), QStringList());

    // 0 keeps every event.
    now = now.addDays(1000);
    auto admin = std::make_unique<TUsersAdministration>(window.get());
    admin->AuditRetentionDays = 0;
    admin->Prepare(window->menuBar());
    EXPECT_EQ(AuditTrail::Read(securityStore(), failures).size(), 1);
}

// Stored times are read back exactly, and anything but the stored form is
// no time at all.
TEST(SecurityClockText, StoredTimesReadBackAndOtherFormsAreRefused)
{
    for (const char *text : {"2026-03-01 09:00:00", "1999-12-31 23:59:59", "2024-02-29 00:00:00"}) {
        const QDateTime time = SecurityClock::fromText(QLatin1String(text));
        ASSERT_TRUE(time.isValid()) << text;
        EXPECT_EQ(time.toUTC(), time) << text;
        EXPECT_EQ(SecurityClock::toText(time), QLatin1String(text));
    }
    for (const char *text : {"", "2026-03-01 09:00", "2026-03-01T09:00:00", "2026-13-01 09:00:00",
                             "2025-02-29 09:00:00", "2026-03-01 24:00:00", "2026-03-01 09:00:0x",
                             "+026-03-01 09:00:00", "2026-03-01 09:00:00Z"})
        EXPECT_FALSE(SecurityClock::fromText(QLatin1String(text)).isValid()) << text;
}

// The operating-system user of an event is the account the process runs
// as, whatever the environment says: a forged or missing USER changes
// nothing.
TEST_F(AuditTrailTest, OperatingSystemUserIsTheProcesssAccountNotTheEnvironment)
{
    const passwd *account = getpwuid(geteuid());
    const QString expected = account ? QString::fromLocal8Bit(account->pw_name)
                                     : QStringLiteral("#%1").arg(geteuid());
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedUserName = qgetenv("USERNAME");
    struct Case {
        const char *name;
        const char *value; // nullptr: unset
    };
    makeComponent();
    for (const Case c : {Case{"forged", "master-of-all"}, Case{"unset", nullptr}}) {
        SCOPED_TRACE(c.name);
        for (const char *variable : {"USER", "USERNAME"}) {
            if (c.value)
                qputenv(variable, c.value);
            else
                qunsetenv(variable);
        }
        ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
        const QList<AuditTrail::Event> all = AuditTrail::Read(securityStore(), {});
        ASSERT_FALSE(all.isEmpty());
        EXPECT_EQ(all.first().kind, QStringLiteral("login_ok"));
        EXPECT_EQ(all.first().osUser, expected.left(SecurityTables::OsUserSize));
    }
    for (const auto &[variable, saved] : {std::pair{"USER", savedUser},
                                          std::pair{"USERNAME", savedUserName}}) {
        if (saved.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, saved);
    }
}

// Every event also goes to the system log, facility authpriv, one line
// each naming its kind, user, workstation, operating-system user and
// detail; refusals as warnings. The sink stands in for syslog(3).
TEST_F(AuditTrailTest, EveryEventReachesTheSystemLogWithItsFields)
{
    systemLog().clear();
    const AuditTrail::SystemLogSink previous = AuditTrail::setSystemLogSink(&recordSystemLog);
    makeComponent();
    addUser(QStringLiteral("ana"), kAnaPassword);
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), kWrongPassword));
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), kAnaPassword));
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // A detail that could split the line or fake a field stays inside its quotes.
    AuditTrail::Record(securityStore(), AuditTrail::Kind::ProfileChanged,
                       QStringLiteral("name \"x\" user=\"eve\"\nkind=forged"));
    AuditTrail::setSystemLogSink(previous);

    QStringList expected;
    const QList<AuditTrail::Event> events = AuditTrail::Read(securityStore(), {});
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        const bool refusal = it->kind == QLatin1String("login_failed");
        expected << QString::number(LOG_AUTHPRIV | (refusal ? LOG_WARNING : LOG_NOTICE)) + QLatin1Char('|')
                + QStringLiteral("ostrel: event=%1 user=\"%2\" workstation=\"%3\" os_user=\"%4\" detail=\"%5\"")
                      .arg(it->kind, it->userName, it->workstation, it->osUser,
                           QString(it->detail).replace(QLatin1Char('"'), QLatin1String("\\\""))
                               .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    ASSERT_GE(expected.size(), 4);
    EXPECT_EQ(systemLog(), expected);
    EXPECT_TRUE(systemLog().last().endsWith(
        QStringLiteral("detail=\"name \\\"x\\\" user=\\\"eve\\\" kind=forged\"")))
        << qPrintable(systemLog().last());
    for (const QString &line : systemLog()) {
        EXPECT_FALSE(line.contains(kAnaPassword)) << qPrintable(line);
        EXPECT_FALSE(line.contains(kWrongPassword)) << qPrintable(line);
        EXPECT_FALSE(line.contains(store->masterPassword())) << qPrintable(line);
    }
}
