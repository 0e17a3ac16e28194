// Live sessions: a login records its session, a change of user and the
// component's end close it, and an administrator's change made through
// another connection reaches the running component at its next tick: the
// menu is authorized again, or the session ends with the catalog's words.
#include "componentfixture.h"

#include "component/sessionwatch.h"
#include "platform/db/changelistener.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/sessionregistry.h"
#include "tests/support/testlocation.h"
#include "texts/catalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <utility>

namespace {

// Fixture for tests that watch one workstation from another. The component runs on the fixture's
// own store, while admin() is a second connection to the same data; a change made there reaches
// the component when its watch polls, which tick() does on demand. The tests call loginAna()
// first, because the watch, the session row and the user id come from it.
class LiveSessionTest : public ComponentFixture
{
protected:
    // The administrator's workstation: a connection of its own.
    odb::Store &admin()
    {
        // Opened at the first call and then kept. The store of the base fixture must exist by
        // then, since the directory and the table password are taken from it.
        if (!m_admin)
            m_admin = odb::Store::open(store->dir(), {Scrambler::Scramble(store->tablePassword())});
        return *m_admin;
    }
    // Runs the statement inside write() on the administrator's connection, so the change comes
    // from outside the component as far as the component can tell.
    void exec(const QString &sql) { admin().write([&] { admin().exec(sql); }); }

    // Gives 0 when there is no watch, as after a session has ended. A test that needs the id later
    // has to save it before the ending tick, and before the component is destroyed, because the
    // component is dereferenced here.
    int sessionId() const { return component->sessionWatch() ? component->sessionWatch()->sessionId() : 0; }

    // One tick of the watch, and the event loop's turn after it.
    void tick()
    {
        // A failed ASSERT leaves this helper and not the test that called it; here it keeps poll()
        // from being called on a null watch.
        ASSERT_NE(component->sessionWatch(), nullptr);
        // Polling by hand spares the test the wait for the watch's timer and fixes the moment at
        // which the change is noticed.
        component->sessionWatch()->poll();
        // Several rounds, because work handled in one round can queue more for the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // ana, with actNew granted and every other item refused.
    int anaId = 0;
    // The order matters: the grant needs the id that addUser() returns, and it must be stored
    // before the login, which authorizes the menu from it. Afterwards actNew reads "E" and actCut
    // does not, the starting point that the tests below compare with.
    void loginAna()
    {
        makeComponent();
        anaId = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
        registerAndGrant(anaId, {QStringLiteral("actNew")});
        ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
        ASSERT_EQ(state(QStringLiteral("actNew")), QStringLiteral("E"));
        ASSERT_NE(state(QStringLiteral("actCut")), QStringLiteral("E"));
    }

    // Empty until admin() is called. Being a member of the derived class, it is destroyed before
    // the members of ComponentFixture, but after TearDown() has run.
    std::unique_ptr<odb::Store> m_admin;
};

TEST_F(LiveSessionTest, ALoginOpensItsSessionAndAChangeOfUserOrTheEndClosesIt)
{
    loginAna();
    const int first = sessionId();
    // Read through the second connection, so the row is seen as another workstation would see it.
    SessionRegistry::Session s = SessionRegistry::Find(admin(), first);
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.userName, QStringLiteral("ana"));
    EXPECT_EQ(s.process, QCoreApplication::applicationPid());
    EXPECT_FALSE(s.workstation.isEmpty());
    // No keep-alive has come between the login and this read, so both times are still the one
    // written at the opening.
    EXPECT_EQ(s.started, s.lastSeen);

    // A second login on the same component, without a logout before it, is what makes this a
    // change of user.
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    const int second = sessionId();
    EXPECT_NE(second, first);
    EXPECT_EQ(SessionRegistry::Find(admin(), first).endReason, SessionRegistry::SwitchReason());
    // With false the list leaves out ended sessions: two have been opened by now and the first is
    // closed, which leaves 1.
    EXPECT_EQ(SessionRegistry::List(admin(), false).size(), 1);

    // The id was saved in second beforehand, as sessionId() cannot be asked once the component is
    // gone.
    destroyComponent();
    s = SessionRegistry::Find(admin(), second);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.endReason, SessionRegistry::ExitReason());
}

TEST_F(LiveSessionTest, ARightsChangeReauthorizesTheMenuWithoutADialog)
{
    loginAna();
    scripted->clear();
    // The CASE turns each of ana's rights around: actNew goes from 1 to 0 and actCut from 0 to 1.
    // One statement thus tests a right withdrawn and a right granted in the same tick.
    exec(QStringLiteral("UPDATE UAccess SET AUTHORIZED = (CASE WHEN AUTHORIZED = 1 THEN 0 ELSE 1 END)"
                        " WHERE USER_ID = %1").arg(anaId));
    tick();
    EXPECT_NE(state(QStringLiteral("actNew")), QStringLiteral("E"));
    EXPECT_EQ(state(QStringLiteral("actCut")), QStringLiteral("E"));
    // The menu follows without a message to the user, and the session stays the same open one; a
    // change of rights is no reason to end it.
    EXPECT_TRUE(scripted->texts().isEmpty());
    EXPECT_TRUE(SessionRegistry::Find(admin(), sessionId()).isOpen());
}

// One way for a session to end. act makes the change through the administrator's store, textId is
// the catalog message the user must see, and storedReason is what the session's row must hold
// afterwards. name becomes part of the test's name.
struct EndCase {
    const char *name;
    std::function<void(odb::Store &admin, int sessionId, int userId)> act;
    int textId;
    const char *storedReason;
};

// Adds the parameter to the live session fixture, so the TEST_P below can use loginAna() and
// tick(). The TEST_F tests of the base class are not repeated for it.
class LiveSessionEndTest : public LiveSessionTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(LiveSessionEndTest, TheSessionEndsTheMenuClosesAndTheLoginOpens)
{
    const EndCase c = GetParam();
    loginAna();
    // Saved now, because the watch is gone after the ending tick and sessionId() would give 0.
    const int id = sessionId();
    // The spy has to be connected before the tick that emits the signal. The answer queued below
    // closes the message box that the ending shows.
    QSignalSpy ending(component, &TOstrel::SessionEnding);
    scripted->clear();
    scripted->answerMessages({MbOk});
    const int loginsAsked = handlerCalls; // the login that opens next is cancelled
    c.act(admin(), id, anaId);
    tick();

    // Text 40701 has a place for the administrator's words, so it is built with "Fim do turno",
    // the reason that the first case passes to EndSession(). The other texts are compared as they
    // stand in the catalog.
    const QString message = c.textId == 40701 ? Catalog::format(40701, QStringLiteral("Fim do turno"))
                                              : Catalog::text(c.textId);
    // ASSERT and not EXPECT, since the next line reads the first emission and must not run on an
    // empty list.
    ASSERT_EQ(ending.count(), 1);
    EXPECT_EQ(ending.at(0).at(0).toString(), message);
    EXPECT_TRUE(scripted->texts().contains(message));
    EXPECT_EQ(handlerCalls, loginsAsked + 1); // the login opened again
    // Without a session there is nothing to watch: the cancelled login has not opened a new one.
    EXPECT_EQ(component->sessionWatch(), nullptr);
    // The login was cancelled: the menu stays closed, not the host's flags.
    EXPECT_EQ(state(QStringLiteral("actNew")), QStringLiteral("D"));
    EXPECT_EQ(state(QStringLiteral("actCut")), QStringLiteral("D"));
    EXPECT_FALSE(component->isLoggedIn());
    const SessionRegistry::Session s = SessionRegistry::Find(admin(), id);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.endReason, QLatin1String(c.storedReason));
}

// The first two cases end the session directly, by its id or by the user's name. The other four
// touch the account alone, so the running component has to find out for itself that its user may
// not go on, and has to store the matching reason.
const EndCase EndCases[] = {
    {"EndedByAnAdministrator",
     [](odb::Store &a, int id, int) { SessionRegistry::EndSession(a, id, QStringLiteral("Fim do turno")); }, 40701,
     "admin"},
    {"PasswordReset",
     [](odb::Store &a, int, int) {
         SessionRegistry::EndUserSessions(a, QStringLiteral("ana"), SessionRegistry::PasswordResetReason(), QString());
     },
     40706, "password_reset"},
    {"Deactivated",
     [](odb::Store &a, int, int user) {
         a.write([&] { a.exec(QStringLiteral("UPDATE Users SET USER_ACTIVE = 0 WHERE USER_ID = %1").arg(user)); });
     },
     40702, "deactivated"},
    {"Expired",
     [](odb::Store &a, int, int user) {
         // An expiration date of today already counts as expired, so the case needs no date in the
         // past.
         a.write([&] {
             a.exec(QStringLiteral("UPDATE Users SET USER_EXPIRE = 1, EXPIRATION_DATE = '%1' WHERE USER_ID = %2")
                        .arg(SecurityClock::today().toString(Qt::ISODate))
                        .arg(user));
         });
     },
     40703, "expired"},
    {"Locked",
     [](odb::Store &a, int, int) {
         a.write([&] {
             // Five counted attempts must be enough to lock under the default LockoutPolicy. If
             // its limit were raised above five, this case would no longer lock the account and
             // the loop would have to grow with it.
             for (int i = 0; i < 5; ++i)
                 AccountState::CountAttempt(a, QStringLiteral("ana"), LockoutPolicy{}, false);
         });
     },
     40704, "locked"},
    {"Deleted",
     [](odb::Store &a, int, int user) {
         a.write([&] { a.exec(QStringLiteral("DELETE FROM Users WHERE USER_ID = %1").arg(user)); });
     },
     40705, "deleted"},
};

// The name of the case becomes the suffix of the test's name, which GoogleTest requires to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LiveSessionEndTest, ::testing::ValuesIn(EndCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, AHostThatAsksForItIsClosedInsteadOfTheLogin)
{
    loginAna();
    component->SetCloseOnSessionEnd(true);
    window->show();
    SessionRegistry::EndSession(admin(), sessionId(), QString());
    // Taken before the tick, so that the comparison below shows that the ending asked for no
    // login. With the close flag set, the visible window is closed instead and no message appears.
    const int loginsAsked = handlerCalls;
    tick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(handlerCalls, loginsAsked);
    EXPECT_TRUE(scripted->texts().isEmpty());
}

TEST_F(LiveSessionTest, AStillSessionShowsAsStaleAndIsEndedAfterTheSettingsTime)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
    // The clock is fixed before the login, so the session starts with its last sign of life at
    // exactly 09:00:00 and the seconds below can be counted from there.
    SecurityClock::setSource([now] { return now; });
    loginAna();
    const int id = sessionId();
    SessionRegistry::Settings settings;
    settings.keepAliveSeconds = 10;
    settings.staleAfterSeconds = 30;
    settings.endStaleAfterSeconds = 120;
    // EndStaleSessions() gets no settings as an argument, so the 120 seconds must be stored for it
    // to use. IsStale() is handed the same values directly.
    SessionRegistry::WriteSettings(admin(), settings);
    SessionRegistry::Session s = SessionRegistry::Find(admin(), id);
    // Stale after 30 seconds: 29 seconds of silence are still fresh, 31 are not.
    EXPECT_FALSE(SessionRegistry::IsStale(s, settings, now.addSecs(29)));
    EXPECT_TRUE(SessionRegistry::IsStale(s, settings, now.addSecs(31)));
    // A keep-alive makes it fresh again.
    SecurityClock::setSource([now] { return now.addSecs(60); });
    // Moves the last sign of life to 09:01:00. Seen at now + 61 the session has been silent for
    // one second, where without the keep-alive it would be 61 and stale.
    component->sessionWatch()->keepAlive();
    s = SessionRegistry::Find(admin(), id);
    EXPECT_FALSE(SessionRegistry::IsStale(s, settings, now.addSecs(61)));
    // Missed keep-alives: not ended before the settings' time, ended after.
    SecurityClock::setSource([now] { return now.addSecs(60 + 119); });
    // Counted from the keep-alive at 60, the silence is 119 seconds here, one short of the 120
    // allowed, so nothing is ended. At 121 the one session is ended and counted.
    EXPECT_EQ(SessionRegistry::EndStaleSessions(admin()), 0);
    SecurityClock::setSource([now] { return now.addSecs(60 + 121); });
    EXPECT_EQ(SessionRegistry::EndStaleSessions(admin()), 1);
    EXPECT_EQ(SessionRegistry::Find(admin(), id).endReason, SessionRegistry::StaleReason());
    // Nothing is written for a session that has ended.
    EXPECT_FALSE(SessionRegistry::KeepAlive(admin(), id));
}

TEST_F(LiveSessionTest, SettingsOutOfRangeAreRefusedAndNothingIsStored)
{
    makeComponent();
    odb::Store &a = admin();
    // Each entry starts from the defaults and breaks one rule: a keep-alive of 1 second is too
    // short, a session may not turn stale within a single keep-alive interval, and it may not be
    // ended before it is stale.
    SessionRegistry::Settings bad[3];
    bad[0].keepAliveSeconds = 1;
    bad[1].staleAfterSeconds = bad[1].keepAliveSeconds;
    bad[2].endStaleAfterSeconds = bad[2].staleAfterSeconds - 1;
    for (const auto &s : bad)
        EXPECT_THROW(SessionRegistry::WriteSettings(a, s), std::invalid_argument);
    // The default read back shows that the refused values did not reach the store.
    EXPECT_EQ(SessionRegistry::ReadSettings(a).keepAliveSeconds, SessionRegistry::Settings().keepAliveSeconds);
}

} // namespace

namespace {

TEST_F(LiveSessionTest, APasswordResetEndsThePersonsOtherSessionsUnlessTheSiteTurnsItOff)
{
    loginAna();
    const auto otherWorkstation = [this] {
        // Counts ended sessions too, so the ids do not collide: with ana's login alone in the
        // table the first call gives 101, the second 102. The inserted row names no end, which
        // makes it an open session of ana on another workstation.
        const int id = 100 + int(SessionRegistry::List(admin(), true).size());
        exec(QStringLiteral("INSERT INTO sessions (SESSION_ID, USER_NAME, WORKSTATION, OS_USER, PROCESS, STARTED,"
                            " LAST_SEEN) VALUES (%1, 'ana', 'ws-2', 'ana', 1, '2026-01-01 08:00:00',"
                            " '2026-01-01 08:00:00')").arg(id));
        return id;
    };
    const int other = otherWorkstation();
    // Two sessions of ana are open, but the count is 1, because the one that belongs to the
    // calling process is spared.
    EXPECT_EQ(SessionRegistry::EndAfterPasswordReset(admin(), QStringLiteral("ana")), 1);
    EXPECT_EQ(SessionRegistry::Find(admin(), other).endReason, SessionRegistry::PasswordResetReason());
    EXPECT_TRUE(SessionRegistry::Find(admin(), sessionId()).isOpen()); // the administrator's own process

    SessionRegistry::Settings settings;
    settings.resetEndsSessions = false;
    SessionRegistry::WriteSettings(admin(), settings);
    // A new row is needed, since the first one has already ended. With the setting off it must
    // stay open and the count must be 0.
    const int kept = otherWorkstation();
    EXPECT_EQ(SessionRegistry::EndAfterPasswordReset(admin(), QStringLiteral("ana")), 0);
    EXPECT_TRUE(SessionRegistry::Find(admin(), kept).isOpen());
}

} // namespace

namespace {

// Without anyone driving the watch: the server pushes the commit to the
// listener's socket; the file's mark is asked by the watch's timer.
TEST_F(LiveSessionTest, AnAdministratorsChangeReachesTheRunningWorkstationFromTheEventLoop)
{
    loginAna();
    // Only a server store can push changes; with a file store the watch does not listen and
    // depends on its timer.
    EXPECT_EQ(component->sessionWatch()->listening(), TestLocation::onServer());
    exec(QStringLiteral("UPDATE UAccess SET AUTHORIZED = 0 WHERE USER_ID = %1").arg(anaId));
    // Runs the event loop until the right is withdrawn, so the socket or the timer can do its
    // work. The 10 seconds are a limit and not a fixed wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return state(QStringLiteral("actNew")) != QStringLiteral("E"); }, 10000));
}

// Keep-alives and logins are not announced, so that hundreds of
// workstations do not wake one another every few seconds or at every
// login; a change of what a session may do is heard at once, a lock too.
TEST_F(LiveSessionTest, AListenerHearsChangesButNotKeepAlivesOrLogins)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "a file store announces nothing; its mark is asked";
    loginAna();
    // bob is added before the listener starts, so his creation cannot be mistaken for an
    // announcement caused by the steps below.
    addUser(QStringLiteral("bob"), QStringLiteral("pw2"));
    const std::unique_ptr<odb::ChangeListener> listener = odb::listenForChanges(admin());
    ASSERT_TRUE(listener);
    // Asks at least once, then every 10 milliseconds until something arrives or the time is up. An
    // expected silence costs the full time, so it gets 300 ms; an expected announcement returns at
    // once and can afford a limit of 5000.
    const auto heard = [&](int withinMs) {
        QElapsedTimer timer;
        timer.start();
        do {
            if (listener->drain())
                return true;
            QThread::msleep(10);
        } while (timer.elapsed() < withinMs);
        return false;
    };
    odb::Store::Generation mark = admin().generation();
    const auto markMoved = [&] {
        const odb::Store::Generation now = admin().generation();
        // exchange() stores the new mark and returns the old one, so the answer is whether the
        // store has moved since the previous call, and the next call starts from here.
        return std::exchange(mark, now) != now;
    };
    ASSERT_TRUE(SessionRegistry::KeepAlive(admin(), sessionId()));
    EXPECT_FALSE(heard(300));
    EXPECT_TRUE(markMoved()); // readers of the mark still see it

    // A refused login, then a change of user: attempts, events and the
    // sessions opened and closed.
    EXPECT_FALSE(loginAs(QStringLiteral("bob"), QStringLiteral("wrong")));
    ASSERT_TRUE(loginAs(QStringLiteral("bob"), QStringLiteral("pw2")));
    EXPECT_FALSE(heard(300));
    EXPECT_TRUE(markMoved());

    // With a limit of 1 the first counted attempt locks the account, so a single write is enough
    // for the listener to hear a lock.
    const LockoutPolicy lockAtOnce{1, 15, 15};
    EXPECT_TRUE(AccountState::CountAttempt(admin(), QStringLiteral("ana"), lockAtOnce, false).lockedNow);
    EXPECT_TRUE(heard(5000));
    exec(QStringLiteral("UPDATE UAccess SET AUTHORIZED = 0 WHERE USER_ID = %1").arg(anaId));
    EXPECT_TRUE(heard(5000));
}

} // namespace
