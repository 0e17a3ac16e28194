// Live sessions across processes: a workstation logged in in a process of
// its own (workstationchild), and this process as the administrator
// committing through its own connection. The workstation shows the new
// menu, or ends the session with the catalog's words, without anyone
// touching it; a killed one shows as stale and is ended after the site's
// time.
#include "componentfixture.h"

#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/sessionregistry.h"
#include "tests/component/workstationprocess.h"
#include "texts/catalog.h"

#include <QTest>

#include <functional>
#include <signal.h>

namespace {

// Long enough for a loaded machine; a change arrives within about a second.
constexpr int WaitMs = 20000;

class WorkstationTest : public ComponentFixture
{
protected:
    // ana (password "pw", a profile that greys refused items) may use
    // actNew and actCut; actOpen and actCopy are refused.
    void SetUp() override
    {
        ComponentFixture::SetUp();
        makeComponent();
        // A profile's HIDE_DISABLE_MENU of 1 hides what it refuses; 0
        // greys it.
        const int greying = addProfile(QStringLiteral("Balcão"), 0);
        hidingProfile = addProfile(QStringLiteral("Caixa"), 1);
        anaId = addUser(QStringLiteral("ana"), QStringLiteral("pw"), greying);
        for (const char *name : {"mnuFile", "actNew", "actOpen", "mnuEdit", "actCut", "actCopy"}) {
            const int id = addProg(QLatin1String(name));
            menuIds.insert(QLatin1String(name), id);
            grant(anaId, id, QByteArray(name) != "actOpen" && QByteArray(name) != "actCopy");
        }
        destroyComponent(); // the administrator works through its own connection below
    }

    odb::Store &admin()
    {
        if (!m_admin)
            m_admin = odb::Store::open(store->dir(), {Scrambler::Scramble(store->tablePassword())});
        return *m_admin;
    }
    void exec(const QString &sql) { admin().write([&] { admin().exec(sql); }); }

    // A workstation logged in as ana, its first menu told.
    std::unique_ptr<WorkstationProcess> startWorkstation(bool closeOnEnd = false)
    {
        QStringList args{store->dir(), store->tablePassword(), QStringLiteral("ana"), QStringLiteral("pw")};
        if (closeOnEnd)
            args << QStringLiteral("close");
        auto ws = std::make_unique<WorkstationProcess>(QStringLiteral(WORKSTATION_CHILD), args);
        const QString ready = ws->waitForPrefix(QStringLiteral("READY "), WaitMs);
        EXPECT_FALSE(ready.isEmpty()) << qPrintable(ws->lines().join('\n') + ws->errors());
        sessionId = ready.section(QLatin1Char(' '), 1).toInt();
        EXPECT_EQ(menuOf(ws->waitForPrefix(QStringLiteral("MENU "), WaitMs)), "actNew=E,actOpen=D,actCut=E,actCopy=D");
        return ws;
    }
    // The state a "MENU" line tells.
    static std::string menuOf(const QString &line) { return line.section(QLatin1Char(' '), 2).toStdString(); }

    int anaId = 0;
    int hidingProfile = 0; // hides what it refuses; not ana's yet
    int sessionId = 0;
    QMap<QString, int> menuIds;
    std::unique_ptr<odb::Store> m_admin;
};

TEST_F(WorkstationTest, ARightsChangeOfTheUserOrTheProfileReachesTheRunningMenu)
{
    auto ws = startWorkstation();
    ASSERT_GT(sessionId, 0);
    exec(QStringLiteral("UPDATE UAccess SET AUTHORIZED = 0 WHERE USER_ID = %1 AND MENU_ID = %2")
             .arg(anaId)
             .arg(menuIds.value(QStringLiteral("actNew"))));
    EXPECT_EQ(menuOf(ws->waitForPrefix(QStringLiteral("MENU "), WaitMs)), "actNew=D,actOpen=D,actCut=E,actCopy=D");

    // Her profile's change: hide what she may not use instead of greying it.
    exec(QStringLiteral("UPDATE Users SET PROFILE_ID = %1 WHERE USER_ID = %2").arg(hidingProfile).arg(anaId));
    const QString hidden = ws->waitFor([](const QString &l) { return l.contains(QLatin1String("actOpen=H")); },
                                       WaitMs);
    EXPECT_EQ(menuOf(hidden), "actNew=H,actOpen=H,actCut=E,actCopy=H");
    // Nothing asked, the session goes on.
    for (const QString &line : ws->lines())
        EXPECT_FALSE(line.startsWith(QLatin1String("MESSAGE")) || line.startsWith(QLatin1String("ENDING"))) << qPrintable(line);
    EXPECT_TRUE(SessionRegistry::Find(admin(), sessionId).isOpen());
}

struct EndCase {
    const char *name;
    std::function<void(odb::Store &admin, int sessionId, int userId)> act;
    int textId;
    const char *storedReason;
};

class WorkstationEndTest : public WorkstationTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(WorkstationEndTest, TheSessionEndsWithTheCatalogsWordsTheMenuClosesAndTheLoginOpens)
{
    const EndCase c = GetParam();
    auto ws = startWorkstation();
    ASSERT_GT(sessionId, 0);
    c.act(admin(), sessionId, anaId);
    const QString message = c.textId == 40701 ? Catalog::format(40701, QStringLiteral("Fim do turno")).trimmed()
                                              : Catalog::text(c.textId);
    EXPECT_EQ(ws->waitForPrefix(QStringLiteral("ENDING "), WaitMs).toStdString(), ("ENDING " + message).toStdString())
        << qPrintable(ws->lines().join('\n'));
    EXPECT_EQ(ws->waitForPrefix(QStringLiteral("MESSAGE "), WaitMs).toStdString(), ("MESSAGE " + message).toStdString());
    EXPECT_EQ(ws->waitForPrefix(QStringLiteral("LOGIN"), WaitMs).toStdString(), "LOGIN");
    // The login was cancelled: the menu is closed, not the host's flags.
    EXPECT_EQ(menuOf(ws->waitForPrefix(QStringLiteral("MENU "), WaitMs)), "actNew=D,actOpen=D,actCut=D,actCopy=D");
    const SessionRegistry::Session s = SessionRegistry::Find(admin(), sessionId);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.endReason.toStdString(), c.storedReason);
}

const EndCase EndCases[] = {
    {"EndedByAnAdministrator",
     [](odb::Store &a, int id, int) { SessionRegistry::EndSession(a, id, QStringLiteral("Fim do turno")); }, 40701,
     "admin"},
    {"Deactivated",
     [](odb::Store &a, int, int user) {
         a.write([&] { a.exec(QStringLiteral("UPDATE Users SET USER_ACTIVE = 0 WHERE USER_ID = %1").arg(user)); });
     },
     40702, "deactivated"},
    {"Locked",
     [](odb::Store &a, int, int) {
         a.write([&] {
             for (int i = 0; i < 5; ++i)
                 AccountState::CountAttempt(a, QStringLiteral("ana"), LockoutPolicy{}, false);
         });
     },
     40704, "locked"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkstationEndTest, ::testing::ValuesIn(EndCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WorkstationTest, AHostThatAsksForItClosesAndItsProcessEnds)
{
    auto ws = startWorkstation(true);
    ASSERT_GT(sessionId, 0);
    SessionRegistry::EndSession(admin(), sessionId, QString());
    EXPECT_FALSE(ws->waitForPrefix(QStringLiteral("ENDING "), WaitMs).isEmpty());
    EXPECT_EQ(ws->waitForPrefix(QStringLiteral("CLOSED"), WaitMs).toStdString(), "CLOSED");
    EXPECT_TRUE(ws->process().waitForFinished(WaitMs));
    EXPECT_EQ(ws->process().exitCode(), 0);
    EXPECT_TRUE(ws->lines().filter(QStringLiteral("LOGIN")).isEmpty());
}

// A workstation killed outright keeps its row open: the others see it stop
// saying it is alive, then end it. The administrator's clock is moved on
// from the last sign of life instead of waiting the site's times.
TEST_F(WorkstationTest, AKilledWorkstationShowsAsStaleAndIsEndedAfterTheSettingsTime)
{
    SessionRegistry::Settings settings;
    settings.keepAliveSeconds = 5;
    settings.staleAfterSeconds = 10;
    settings.endStaleAfterSeconds = 20;
    SessionRegistry::WriteSettings(admin(), settings);
    auto ws = startWorkstation();
    ASSERT_GT(sessionId, 0);
    const QDateTime started = SessionRegistry::Find(admin(), sessionId).started;
    // Alive: its keep-alive moves the last sign of life on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SessionRegistry::Find(admin(), sessionId).lastSeen > started; },
                                WaitMs));
    ::kill(pid_t(ws->pid()), SIGKILL);
    ASSERT_TRUE(ws->process().waitForFinished(WaitMs));

    const SessionRegistry::Session s = SessionRegistry::Find(admin(), sessionId);
    ASSERT_TRUE(s.isOpen());
    const QDateTime seen = s.lastSeen;
    EXPECT_FALSE(SessionRegistry::IsStale(s, settings, seen.addSecs(9)));
    EXPECT_TRUE(SessionRegistry::IsStale(s, settings, seen.addSecs(11)));
    SecurityClock::setSource([seen] { return seen.addSecs(19); });
    EXPECT_EQ(SessionRegistry::EndStaleSessions(admin()), 0);
    SecurityClock::setSource([seen] { return seen.addSecs(21); });
    EXPECT_EQ(SessionRegistry::EndStaleSessions(admin()), 1);
    EXPECT_EQ(SessionRegistry::Find(admin(), sessionId).endReason, SessionRegistry::StaleReason());
}

} // namespace
