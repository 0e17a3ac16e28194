// The login's chain of steps under attack and under failure: lockout races
// between workstations, the superuser's wait, unknown names, stores that
// cannot record the login, and the equal work of refused attempts.
#include "componentfixture.h"

#include "component/credentialstep.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/statementobserver.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/authenticator.h"
#include "store/unknownname.h"
#include "tests/support/testlocation.h"
#include "texts/catalog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <vector>

namespace {

const char *const kChildDir = "OSTREL_CHAIN_CHILD_DIR";
const char *const kChildName = "OSTREL_CHAIN_CHILD_NAME";
const char *const kChildWaits = "OSTREL_CHAIN_CHILD_WAITS";

} // namespace

class LoginChainTest : public ComponentFixture
{
protected:
    odb::Store &securityStore() { return component->connection()->store(); }

    // Login events, oldest first, as "kind(user:detail)".
    QStringList loginEvents()
    {
        QStringList parts;
        const auto all = AuditTrail::Read(securityStore(), {});
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->kind.startsWith(QLatin1String("login")) || it->kind.startsWith(QLatin1String("account")))
                parts.append(QStringLiteral("%1(%2:%3)").arg(it->kind, it->userName, it->detail));
        }
        return parts;
    }

    void failLogins(const QString &name, int n)
    {
        for (int i = 0; i < n; ++i) {
            scriptLogins({{name, QStringLiteral("wrong")}, {QString(), QString(), mrCancel}});
            EXPECT_FALSE(component->Login());
        }
    }

    QProcess *startChild(const QString &name, const QString &extra = QString())
    {
        auto *child = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildDir), store->dir());
        env.insert(QLatin1String(kChildName), name);
        if (!extra.isEmpty())
            env.insert(QLatin1String(kChildWaits), extra);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child->setProcessEnvironment(env);
        QStringList args{QStringLiteral("--gtest_filter=LoginChainTest.ChildProcessFailsLogins")};
        if (TestLocation::onServer())
            args << QStringLiteral("--server-run");
        child->start(QCoreApplication::applicationFilePath(), args);
        return child;
    }
};

// The second process of the racing tests: three wrong logins of the name it
// is given; with waits asked for, the superuser's wait announces itself and
// blocks until the process is killed. Skipped when run on its own.
TEST_F(LoginChainTest, ChildProcessFailsLogins)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as a second process of the racing tests";
    if (!qEnvironmentVariableIsEmpty(kChildWaits)) {
        SecurityClock::setSleeper([](int ms) {
            printf("WAITING %d\n", ms);
            fflush(stdout);
            QThread::sleep(120);
        });
    }
    component = new TOstrel(window.get());
    component->setObjectName(QStringLiteral("Ostrel1"));
    component->SetDatabaseName(QLatin1String(kDatabaseName));
    component->SetDatabaseDir(dir);
    component->SetPassword(QStringLiteral("secret"));
    component->FinishLoading();
    failLogins(qEnvironmentVariable(kChildName), 3);
}

// Eight workstations guess three times each at once: the lock is read in
// the transaction that counts the guess, so exactly the threshold's worth of
// guesses is compared, and the right password is refused afterwards.
TEST_F(LoginChainTest, RacingWorkstationsGetExactlyTheThresholdOfGuesses)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 8; ++i)
        children.emplace_back(startChild(QStringLiteral("ana")));
    for (auto &child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        ASSERT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().constData();
    }
    const QStringList events = loginEvents();
    EXPECT_EQ(events.count(QStringLiteral("login_failed(ana:wrong password)")), 5) << qPrintable(events.join(','));
    EXPECT_EQ(events.count(QStringLiteral("login_failed(ana:locked)")), 19);
    EXPECT_EQ(events.count(QStringLiteral("account_locked(ana:5 failures)")), 1);
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
}

// A success forgets only the failures it has seen; those another
// workstation recorded meanwhile, and a lock they set, stay.
TEST_F(LoginChainTest, SuccessKeepsFailuresAndLocksRecordedSinceItsCount)
{
    makeComponent();
    odb::Store &s = securityStore();
    const LockoutPolicy policy;
    const QString ana = QStringLiteral("ana");

    AccountState::Attempt mine = AccountState::CountAttempt(s, ana, policy, false);
    AccountState::RecordFailure(s, ana, policy, false); // another workstation
    AccountState::RecordSuccess(s, ana, QStringLiteral("ws"), mine);
    EXPECT_EQ(AccountState::CountAttempt(s, ana, policy, false).failuresBefore, 1);

    AccountState::Unlock(s, ana);
    mine = AccountState::CountAttempt(s, ana, policy, false);
    for (int i = 0; i < 4; ++i)
        AccountState::RecordFailure(s, ana, policy, false);
    ASSERT_TRUE(AccountState::IsLocked(s, ana));
    AccountState::RecordSuccess(s, ana, QStringLiteral("ws"), mine);
    EXPECT_TRUE(AccountState::IsLocked(s, ana));

    // The fifth attempt is still compared; when it is right, the lock its
    // own count set goes with it.
    AccountState::Unlock(s, ana);
    for (int i = 0; i < 4; ++i)
        AccountState::RecordFailure(s, ana, policy, false);
    mine = AccountState::CountAttempt(s, ana, policy, false);
    EXPECT_FALSE(mine.locked);
    EXPECT_TRUE(mine.lockedNow);
    AccountState::RecordSuccess(s, ana, QStringLiteral("ws"), mine);
    EXPECT_FALSE(AccountState::IsLocked(s, ana));
    EXPECT_EQ(AccountState::CountAttempt(s, ana, policy, false).failuresBefore, 0);
}

// Records the order of the authenticator's calls and the waits.
class RecordingAuthenticator : public Authenticator
{
public:
    explicit RecordingAuthenticator(QStringList &log) : m_log(log) {}
    bool find(const QString &) override
    {
        m_log << QStringLiteral("find");
        return true;
    }
    bool verify(const QString &password) override
    {
        m_log << QStringLiteral("verify");
        return password == QLatin1String("right");
    }

private:
    QStringList &m_log;
};

TEST_F(LoginChainTest, SuperuserWaitsBeforeThePasswordIsComparedByTheFailuresRecorded)
{
    makeComponent();
    QStringList log;
    SecurityClock::setSleeper([&log](int ms) { log << QStringLiteral("wait %1").arg(ms); });
    RecordingAuthenticator authenticator(log);
    TCredentialStep step(securityStore(), authenticator, LockoutPolicy());
    const QString master = QStringLiteral("master");

    EXPECT_EQ(step.check(master, QStringLiteral("bad")).verdict, LoginVerdict::TryAgain);
    EXPECT_EQ(step.check(master, QStringLiteral("bad")).verdict, LoginVerdict::TryAgain);
    EXPECT_EQ(step.check(master, QStringLiteral("right")).verdict, LoginVerdict::Passed);
    EXPECT_EQ(log.join(','), QStringLiteral("find,verify,find,wait 1000,verify,find,wait 2000,verify"));

    // Attempts counted side by side wait one after another.
    const AccountState::Attempt first = AccountState::CountAttempt(securityStore(), master, {}, true);
    const AccountState::Attempt second = AccountState::CountAttempt(securityStore(), master, {}, true);
    EXPECT_EQ(second.failuresBefore, first.failuresBefore + 1);
}

// A process killed during the superuser's wait has its attempt counted:
// the next attempt waits as after two failures.
TEST_F(LoginChainTest, KilledSuperuserAttemptIsStillCounted)
{
    makeComponent();
    failLogins(QStringLiteral("master"), 1);
    std::unique_ptr<QProcess> child(startChild(QStringLiteral("master"), QStringLiteral("1")));
    QByteArray out;
    while (!out.contains("WAITING") && child->waitForReadyRead(60000))
        out += child->readAllStandardOutput();
    ASSERT_TRUE(out.contains("WAITING 1000")) << out.constData();
    child->kill();
    child->waitForFinished(10000);
    sleeps.clear();
    failLogins(QStringLiteral("master"), 1);
    EXPECT_EQ(sleeps, QList<int>{2000});
}

// A name that is no account is kept as a keyed digest only: repeated
// attempts correlate, the text is nowhere, and people read "nome
// desconhecido" with the digest's first digits.
TEST_F(LoginChainTest, UnknownNameIsRecordedAsItsDigestOnly)
{
    makeComponent();
    const QString typed = QStringLiteral("Hunter2pw!");
    failLogins(typed, 2);
    const auto all = AuditTrail::Read(securityStore(), {});
    ASSERT_EQ(all.size(), 2);
    const QString recorded = all.first().userName;
    EXPECT_TRUE(UnknownName::isDigest(recorded)) << qPrintable(recorded);
    EXPECT_EQ(all.last().userName, recorded);
    EXPECT_EQ(UnknownName::display(recorded), QStringLiteral("nome desconhecido ") + recorded.mid(1, 8));
    for (const auto &event : all) {
        EXPECT_FALSE(event.userName.contains(QLatin1String("Hunter")));
        EXPECT_FALSE(event.detail.contains(QLatin1String("Hunter")));
    }
    // Counted under the digest, not the text.
    EXPECT_EQ(AccountState::CountAttempt(securityStore(), recorded, {}, false).failuresBefore, 2);
    EXPECT_EQ(AccountState::CountAttempt(securityStore(), typed, {}, false).failuresBefore, 0);
    // Known names stay as they are.
    EXPECT_EQ(UnknownName::display(QStringLiteral("ana")), QStringLiteral("ana"));
}

// An unknown name, a wrong password and a locked name run the same
// statements, so neither their number nor their kind tells them apart.
TEST_F(LoginChainTest, RefusedAttemptsDoEqualWork)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    addUser(QStringLiteral("lok"), QStringLiteral("pw"));
    failLogins(QStringLiteral("lok"), 5);
    ASSERT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("lok")));
    failLogins(QStringLiteral("lok"), 1); // past the locking attempt itself
    const auto statementsOf = [this](const QString &name, const QString &password) {
        QStringList statements;
        odb::setStatementObserver([&statements](const QString &sql) { statements << sql; });
        scriptLogins({{name, password}});
        EXPECT_FALSE(component->Login());
        odb::setStatementObserver({});
        return statements;
    };
    const QStringList unknown = statementsOf(QStringLiteral("nobody"), QStringLiteral("pw"));
    const QStringList wrong = statementsOf(QStringLiteral("ana"), QStringLiteral("bad"));
    const QStringList locked = statementsOf(QStringLiteral("lok"), QStringLiteral("pw"));
    EXPECT_FALSE(unknown.isEmpty());
    EXPECT_EQ(wrong, unknown);
    EXPECT_EQ(locked, unknown);
}

// Dates of the login come from the security clock.
TEST_F(LoginChainTest, ExpiryAndAgeingFollowTheSecurityClock)
{
    makeComponent();
    const QDate today = QDate::currentDate();
    UserRow row;
    row.name = QStringLiteral("ana");
    row.password = QStringLiteral("pw");
    row.expire = true;
    row.expiration = today.addDays(10);
    addUser(row);
    const int profile = addProfile(QStringLiteral("Aging"), 2, true, 30);
    addUser(QStringLiteral("bia"), QStringLiteral("pw"), profile);
    SecurityClock::setSource([today] { return QDateTime(today.addDays(31), QTime(12, 0)); });
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_TRUE(scripted->texts().contains(Catalog::format(40108, QStringLiteral("ana"))));
    scripted->clear();
    DialogDriver driver;
    driver.cancelMudaPwd();
    scripted->answerMessages({MbOk, MbNo}); // the change is due; no, do not try again
    EXPECT_FALSE(loginAs(QStringLiteral("bia"), QStringLiteral("pw")));
    EXPECT_TRUE(scripted->texts().contains(Catalog::text(40109)));
}

// A store that cannot record the login refuses it with the catalog's words
// and the engine's in the detail, writes nothing and throws nothing.
struct UnwritableCase {
    const char *name;
    const char *fileSql;   // run on the component's connection (file store)
    const char *serverSql; // run on the component's connection (server); null: file only
    int textId;
};

class UnwritableStoreTest : public LoginChainTest, public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableStoreTest, LoginFailsClosed)
{
    const UnwritableCase c = GetParam();
    if (TestLocation::onServer() && !c.serverSql)
        GTEST_SKIP() << "a file-store condition";
    makeComponent();
    const int before = AuditTrail::Read(securityStore(), {}).size();
    securityStore().exec(QString::fromLatin1(TestLocation::onServer() ? c.serverSql : c.fileSql));
    scripted->clear();
    bool in = true;
    EXPECT_NO_THROW(in = loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_FALSE(in);
    ASSERT_EQ(scripted->messages().size(), 1);
    const QString location = odb::Store::displayName(component->connection()->param(QStringLiteral("PATH")));
    EXPECT_EQ(scripted->messages().first().text, Catalog::format(c.textId, location));
    EXPECT_FALSE(scripted->messages().first().detail.isEmpty());
    EXPECT_EQ(component->User()->UserName, QString());
    if (!TestLocation::onServer())
        securityStore().exec(QStringLiteral("PRAGMA query_only = 0"));
    else
        securityStore().exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"));
    EXPECT_EQ(AuditTrail::Read(securityStore(), {}).size(), before);
}

INSTANTIATE_TEST_SUITE_P(Conditions, UnwritableStoreTest,
    ::testing::Values(UnwritableCase{"ReadOnly", "PRAGMA query_only = 1",
                          "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", 40300}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoginChainTest, FullStoreRefusesTheLogin)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a file-store condition";
    makeComponent();
    odb::Store &s = securityStore();
    // No page may be added any more; the tables the login writes are
    // filled until their last page is full.
    s.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    qint64 pages = 0;
    {
        odb::Statement count(s, QStringLiteral("PRAGMA page_count"));
        ASSERT_TRUE(count.step());
        pages = count.int64(0);
    }
    s.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    for (const char *table : {"events", "accstate"}) {
        try {
            for (int i = 0; i < 100000; ++i)
                s.exec(QStringLiteral("INSERT INTO %1 (USER_NAME) VALUES ('#%2')").arg(QLatin1String(table)).arg(i));
        } catch (const odb::EDBEngineError &) {
        }
    }
    scripted->clear();
    bool in = true;
    EXPECT_NO_THROW(in = loginAs(QStringLiteral("ana-new"), QStringLiteral("x")));
    EXPECT_FALSE(in);
    ASSERT_EQ(scripted->messages().size(), 1);
    const QString location = odb::Store::displayName(component->connection()->param(QStringLiteral("PATH")));
    EXPECT_EQ(scripted->messages().first().text, Catalog::format(40301, location));
}

// Another workstation holds the store past the busy wait.
TEST_F(LoginChainTest, BusyStoreRefusesTheLoginAndAsksToTryAgain)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a file-store condition";
    makeComponent();
    std::unique_ptr<odb::Store> other = odb::Store::open(store->dir(), {store->scrambledPassword()});
    other->begin(true);
    other->takeWriteLock();
    odb::Statement hold(*other, QStringLiteral("UPDATE accstate SET FAILURES = FAILURES WHERE 1 = 0"));
    hold.step();
    scripted->clear();
    bool in = true;
    EXPECT_NO_THROW(in = loginAs(QStringLiteral("master"), store->masterPassword()));
    other->rollback();
    EXPECT_FALSE(in);
    ASSERT_EQ(scripted->messages().size(), 1);
    const QString location = odb::Store::displayName(component->connection()->param(QStringLiteral("PATH")));
    EXPECT_EQ(scripted->messages().first().text, Catalog::format(40302, location));
}

// The server's connection breaks during the login: the catalog's words,
// not the engine's English text.
TEST_F(LoginChainTest, ConnectionLostDuringTheLoginIsToldInTheCatalogsWords)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "a server-store condition";
    makeComponent();
    qint64 backend = 0;
    {
        odb::Statement pid(securityStore(), QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(pid.step());
        backend = pid.int64(0);
    }
    // Another session ends the component's connection (and waits until it
    // has ended) as the attempt is about to be counted, inside the login's
    // write transaction.
    std::unique_ptr<odb::Store> other = odb::Store::open(store->dir(), {store->scrambledPassword()});
    bool cut = false;
    odb::setStatementObserver([&](const QString &sql) {
        if (cut || !sql.startsWith(QLatin1String("INSERT INTO accstate")))
            return;
        cut = true;
        odb::Statement kill(*other, QStringLiteral("SELECT pg_terminate_backend(CAST(?1 AS INTEGER), 5000)"));
        kill.bindAll({backend});
        kill.step();
    });
    scripted->clear();
    bool in = true;
    EXPECT_NO_THROW(in = loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_FALSE(in);
    ASSERT_EQ(scripted->messages().size(), 1);
    const QString location = odb::Store::displayName(component->connection()->param(QStringLiteral("PATH")));
    odb::setStatementObserver({});
    EXPECT_TRUE(cut);
    EXPECT_EQ(scripted->messages().first().text, Catalog::format(40223, location));
    EXPECT_FALSE(scripted->messages().first().detail.isEmpty());
}
