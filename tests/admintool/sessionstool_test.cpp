// "ostreladmin sessions" and "ostreladmin end-session" against a store with
// sessions of two workstations; "ostreladmin session-settings" against a
// store with settings of its own.
#include "admintoolfixture.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/sessionregistry.h"
#include "store/sitepolicy.h"
#include "store/sitesettings.h"
#include "texts/catalog.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Sessions, session settings and the site policy share this fixture. The tests prepare the store
// directly, run the tool, and read the store again instead of relying on the tool's output alone.
class SessionsToolTest : public AdminToolFixture
{
protected:
    odb::Store &s() { return admin->database()->store(); }

    using Result = ToolRun;

    // Sessions 1 (ana at ws-1), 2 (ana at ws-2), 3 (bia at ws-1, ended).
    void addSessions()
    {
        // The tables must exist before the insert below can name them.
        admin->ensureSecurityTables();
        s().write([&] {
            // Plain SQL lets the test choose the session numbers, times and end reason that it
            // later looks for. A session is open as long as ENDED is NULL.
            s().exec(QStringLiteral(
                "INSERT INTO sessions (SESSION_ID, USER_NAME, WORKSTATION, OS_USER, PROCESS, STARTED, LAST_SEEN, ENDED,"
                " END_REASON) VALUES (1, 'ana', 'ws-1', 'ana', 11, '2026-12-17 08:00:00', '2026-12-17 08:00:00', NULL,"
                " NULL), (2, 'ana', 'ws-2', 'ana', 12, '2026-12-17 09:00:00', '2026-12-17 09:00:00', NULL, NULL),"
                " (3, 'bia', 'ws-1', 'bia', 13, '2026-12-17 07:00:00', '2026-12-17 07:30:00', '2026-12-17 07:30:00',"
                " 'logoff')"));
        });
    }
};

TEST_F(SessionsToolTest, ListsTheOpenSessionsOrAllOfThem)
{
    addSessions();
    Result r = runTool({QStringLiteral("sessions")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Trimming removes the final line break, which would otherwise add an empty line to the count
    // below.
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3); // a header and the two open sessions, newest first
    // The columns are separated by tabs: session, user, workstation, system user, process and
    // start.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2\tana\tws-2\tana\t12\t2026-12-17 09:00:00")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tstale"))); // long past its keep-alives
    r = runTool({QStringLiteral("sessions"), QStringLiteral("--all")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("3\tbia\tws-1")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("ended 2026-12-17 07:30:00 (logoff)")));
}

TEST_F(SessionsToolTest, EndsOneSessionOrAUsersSessionsWithTheReasonInTheAuditTrail)
{
    addSessions();
    Result r = runTool({QStringLiteral("end-session"), QStringLiteral("1"), QStringLiteral("--reason"),
                     QStringLiteral("Fim do turno")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    SessionRegistry::Session one = SessionRegistry::Find(s(), 1);
    EXPECT_FALSE(one.isOpen());
    // The reason and the note are separate: the reason is a fixed one for an administrator's
    // action, and the text given with --reason goes into the note.
    EXPECT_EQ(one.endReason, SessionRegistry::AdministratorReason());
    EXPECT_EQ(one.note, QStringLiteral("Fim do turno"));
    // Session 2 belongs to the same user, so ending by number must not spread to the user's other
    // sessions.
    EXPECT_TRUE(SessionRegistry::Find(s(), 2).isOpen());
    AuditTrail::Filter filter;
    // Limits the reading to ended sessions, so other events in the trail don't disturb the counts.
    filter.kind = AuditTrail::kindCode(AuditTrail::Kind::SessionEnded);
    const QList<AuditTrail::Event> events = AuditTrail::Read(s(), filter);
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].detail.contains(QStringLiteral("Fim do turno")));

    // Of ana's two sessions only number 2 is still open. Ending by user must pass over session 1,
    // so the trail grows from one event to two, not three. No reason is given, so it is optional.
    r = runTool({QStringLiteral("end-session"), QStringLiteral("--user"), QStringLiteral("ana")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(SessionRegistry::Find(s(), 2).isOpen());
    EXPECT_EQ(AuditTrail::Read(s(), filter).size(), 2);
}

TEST_F(SessionsToolTest, WrongArgumentsAndSessionsThatAreNotOpenChangeNothing)
{
    addSessions();
    // Exit code 1 stands for arguments that make no sense, including a number together with
    // --user, and 3 for a proper request that finds no open session. bia has a session, but it has
    // ended, so asking by user is refused as well.
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("end-session")}, 1},
        {{QStringLiteral("end-session"), QStringLiteral("x1")}, 1},
        {{QStringLiteral("end-session"), QStringLiteral("1"), QStringLiteral("--user"), QStringLiteral("ana")}, 1},
        {{QStringLiteral("end-session"), QStringLiteral("3")}, 3},  // ended already
        {{QStringLiteral("end-session"), QStringLiteral("99")}, 3}, // none such
        {{QStringLiteral("end-session"), QStringLiteral("--user"), QStringLiteral("bia")}, 3},
    };
    for (const auto &c : cases) {
        const Result r = runTool(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // Passing false lists the open sessions only. Both are still there, although one of the
    // refused commands named session 1.
    EXPECT_EQ(SessionRegistry::List(s(), false).size(), 2);
    // Trying to end a finished session must not overwrite how it ended the first time.
    EXPECT_EQ(SessionRegistry::Find(s(), 3).endReason, QStringLiteral("logoff"));
}

// The settings as the tool shows them, one "name: value" line each.
QString settingsText(int keepAlive, int staleAfter, int endStaleAfter, bool resetEnds)
{
    // Has no final line break, so the tool's output is trimmed before it is compared with this.
    return QStringLiteral("keepalive: %1\nstale-after: %2\nend-stale-after: %3\nreset-ends: %4")
        .arg(keepAlive)
        .arg(staleAfter)
        .arg(endStaleAfter)
        .arg(resetEnds ? QStringLiteral("on") : QStringLiteral("off"));
}

QString settingsText(const SessionRegistry::Settings &s)
{
    return settingsText(s.keepAliveSeconds, s.staleAfterSeconds, s.endStaleAfterSeconds, s.resetEndsSessions);
}

TEST_F(SessionsToolTest, SessionSettingsShowsTheStoredValuesOrTheDefaults)
{
    Result r = runTool({QStringLiteral("session-settings")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Nothing has been written yet, so these are the defaults.
    EXPECT_EQ(r.out.trimmed(), settingsText(30, 90, 600, true));

    SessionRegistry::Settings stored;
    // Every value differs from its default, so a setting still shown from the defaults would be
    // noticed.
    stored.keepAliveSeconds = 20;
    stored.staleAfterSeconds = 60;
    stored.endStaleAfterSeconds = 300;
    stored.resetEndsSessions = false;
    SessionRegistry::WriteSettings(s(), stored);
    r = runTool({QStringLiteral("session-settings")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), settingsText(stored));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    r = runTool({QStringLiteral("session-settings"), QStringLiteral("--help")});
    for (const char *option : {"--keepalive", "--stale-after", "--end-stale-after", "--reset-ends"})
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
    // The general help is a separate text from the command's own help; the spaces in the expected
    // pieces are part of its layout.
    r = runTool({QStringLiteral("--help")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("  session-settings  Shows"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  end-session  "))) << r.out.toStdString();
}

// From stored settings 20/60/300/off, each option set either changes what it
// names (the others stay as stored) or is refused and leaves the table as
// it was. An option's value is checked with the stored values of the
// options not given.
TEST_F(SessionsToolTest, SessionSettingsChangesTheGivenValuesOrRefusesTheWholeSet)
{
    // A refusal is made of two catalog texts, the specific problem placed inside a general one.
    // problem(40771, 62) puts 62 into the inner text: with a keep-alive of 31, stale-after must be
    // at least twice that.
    const auto problem = [](int id, int seconds) {
        return Catalog::format(40768, Catalog::format(id, QString::number(seconds)));
    };
    // The limits tested are 5 to 3600 for the keep-alive, twice the keep-alive to 86400 for
    // stale-after, and stale-after to 604800 for end-stale-after. Cases for one limit set the
    // other options so that they don't fail first: a keep-alive of 3601 comes with a stale-after
    // of 86400. With the stored 20/60/300, a stale-after of 39 is refused because 40 is needed,
    // and 301 is refused because end-stale-after would then have to be 301 too.
    const struct {
        QStringList options;
        QString result; // the settings shown after a change; empty: refused
        QString error;  // what a refusal says (part of it)
    } cases[] = {
        // Accepted.
        {{"--reset-ends", "on"}, settingsText(20, 60, 300, true), {}},
        {{"--keepalive", "30"}, settingsText(30, 60, 300, false), {}}, // stale-after exactly twice
        {{"--end-stale-after", "60"}, settingsText(20, 60, 60, false), {}}, // ended as soon as stale
        {{"--keepalive", "5", "--stale-after", "10", "--end-stale-after", "10"}, settingsText(5, 10, 10, false), {}},
        {{"--keepalive", "3600", "--stale-after", "86400", "--end-stale-after", "604800", "--reset-ends", "off"},
         settingsText(3600, 86400, 604800, false), {}},
        {{"--stale-after", "45", "--keepalive", "22"}, settingsText(22, 45, 300, false), {}}, // order is free
        // Not whole numbers, not on/off.
        {{"--keepalive", "abc"}, {}, "--keepalive must be a whole number"},
        {{"--keepalive", "12.5"}, {}, "--keepalive must be a whole number"},
        {{"--stale-after", ""}, {}, "--stale-after must be a whole number"},
        {{"--end-stale-after", "99999999999"}, {}, "--end-stale-after must be a whole number"},
        {{"--reset-ends", "yes"}, {}, "--reset-ends must be on or off"},
        // Out of range.
        {{"--keepalive", "4", "--stale-after", "60"}, {}, problem(40769, 5)},
        {{"--keepalive", "-5"}, {}, problem(40769, 5)},
        {{"--keepalive", "3601", "--stale-after", "86400", "--end-stale-after", "86400"}, {}, problem(40770, 3600)},
        {{"--stale-after", "86401", "--end-stale-after", "100000"}, {}, problem(40772, 86400)},
        {{"--end-stale-after", "604801"}, {}, problem(40774, 604800)},
        // Not fitting together, with the stored values or among themselves.
        {{"--keepalive", "31"}, {}, problem(40771, 62)},
        {{"--stale-after", "39"}, {}, problem(40771, 40)},
        {{"--stale-after", "301"}, {}, problem(40773, 301)},
        {{"--end-stale-after", "59"}, {}, problem(40773, 60)},
        {{"--end-stale-after", "0"}, {}, problem(40773, 60)}, // 0 is no "never"
        {{"--keepalive", "10", "--stale-after", "10", "--end-stale-after", "20"}, {}, problem(40771, 20)},
        // One good value beside a bad one: nothing is written.
        {{"--reset-ends", "on", "--keepalive", "4"}, {}, problem(40769, 5)},
        {{"--keepalive", "25", "--reset-ends", "maybe"}, {}, "--reset-ends must be on or off"},
    };
    SessionRegistry::Settings stored;
    stored.keepAliveSeconds = 20;
    stored.staleAfterSeconds = 60;
    stored.endStaleAfterSeconds = 300;
    stored.resetEndsSessions = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        // Written again for each case, since an accepted case has changed the stored values and
        // the expected results all start from 20/60/300/off.
        SessionRegistry::WriteSettings(s(), stored);
        const Result r = runTool(QStringList{QStringLiteral("session-settings")} + c.options);
        // Read from the store, so a tool that printed the new values without saving them would
        // fail.
        const QString now = settingsText(SessionRegistry::ReadSettings(s()));
        if (c.result.isEmpty()) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
            // A refusal prints no settings, so its output can't be mistaken for that of a change.
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(now, settingsText(stored));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            // After a change the tool shows the complete settings, those not given included.
            EXPECT_EQ(r.out.trimmed(), c.result);
            EXPECT_EQ(now, c.result);
        }
    }
}

// "ostreladmin site-policy": shows the site's lockout and times, changes
// those given (an event per changed value), refuses a value that is no
// whole number or out of range with nothing written.
TEST_F(SessionsToolTest, SitePolicyShowsChangesOrRefusesTheWholeSet)
{
    // Builds the tool's expected output from a policy, in the order in which the tool prints it.
    const auto shown = [](const SitePolicy &p) {
        return QStringLiteral("lockout-threshold: %1\nlockout-window: %2\nlockout-minutes: %3\n"
                              "superuser-delay: %4\naudit-retention: %5\nidle-lock: %6\nexpiry-warning: %7")
            .arg(p.lockoutThreshold)
            .arg(p.lockoutWindowMinutes)
            .arg(p.lockoutMinutes)
            .arg(p.superuserDelaySeconds)
            .arg(p.auditRetentionDays)
            .arg(p.idleLockMinutes)
            .arg(p.expiryWarningDays);
    };
    admin->ensureSecurityTables();
    Result r = runTool({QStringLiteral("site-policy")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A policy made without arguments holds the defaults, which the tool shows while nothing is
    // stored.
    EXPECT_EQ(r.out.trimmed(), shown(SitePolicy()));

    // The number is the highest value allowed, also when the value was too low: a lockout-window
    // of 0 is refused with a text naming 1440.
    const auto problem = [](int id, int highest) {
        return Catalog::format(40851, Catalog::format(id, QString::number(highest)));
    };
    // The events follow the policy's own order, not that of the options: the third case gives
    // --idle-lock first but expects the lockout window's event first. Zero is accepted for the
    // threshold and the audit retention, but not for the lockout window.
    const struct {
        QStringList options;
        QStringList events; // the changes recorded; with error set: refused
        QString error;
    } cases[] = {
        {{"--lockout-threshold", "3"}, {"LockoutThreshold: 5 -> 3"}, {}},
        {{"--lockout-threshold", "0", "--audit-retention", "0"},
         {"LockoutThreshold: 5 -> 0", "AuditRetentionDays: 365 -> 0"}, {}},
        {{"--idle-lock", "480", "--expiry-warning", "90", "--superuser-delay", "300", "--lockout-window", "1440",
          "--lockout-minutes", "10080"},
         {"LockoutWindowMinutes: 15 -> 1440", "LockoutMinutes: 15 -> 10080", "SuperuserDelaySeconds: 30 -> 300",
          "IdleLockMinutes: 0 -> 480", "ExpiryWarningDays: 7 -> 90"},
         {}},
        {{"--lockout-threshold", "5"}, {}, {}}, // the same value: no event
        {{"--lockout-threshold", "many"}, {}, "--lockout-threshold must be a whole number"},
        {{"--idle-lock", "1.5"}, {}, "--idle-lock must be a whole number"},
        {{"--lockout-window", "0"}, {}, problem(40853, 1440)},
        {{"--lockout-threshold", "-1"}, {}, problem(40852, 100)},
        {{"--audit-retention", "3651"}, {}, problem(40856, 3650)},
        {{"--lockout-threshold", "3", "--superuser-delay", "301"}, {}, problem(40855, 300)},
    };
    // Returns the details oldest first. The trail is read newest first, and prepending turns that
    // round, so a run's new events stand at the end of the list.
    const auto policyEvents = [this] {
        AuditTrail::Filter filter;
        filter.kind = AuditTrail::kindCode(AuditTrail::Kind::PolicyChanged);
        QStringList details;
        for (const AuditTrail::Event &e : AuditTrail::Read(s(), filter))
            details.prepend(e.detail);
        return details;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        // Goes back to the defaults, from which the expected "5 -> 3" starts. The events are
        // counted after this write, so anything it records is not taken for the tool's.
        SitePolicyStore::Write(s(), SitePolicy());
        const int before = policyEvents().size();
        r = runTool(QStringList{QStringLiteral("site-policy")} + c.options);
        const SitePolicy now = SitePolicyStore::Read(s());
        // The error text decides, not the list of events: setting a threshold of 5 again is
        // accepted and has no events either.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            // One case pairs a good threshold of 3 with a delay of 301, one above the limit; the
            // good value must not be stored on its own.
            EXPECT_EQ(now, SitePolicy());
            EXPECT_EQ(policyEvents().size(), before);
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.out.trimmed(), shown(now));
            // Skips the events counted before the run and compares the rest exactly, so an extra
            // event fails as much as a missing one.
            EXPECT_EQ(policyEvents().mid(before), c.events);
        }
    }
    r = runTool({QStringLiteral("--help")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("  site-policy  "))) << r.out.toStdString();
}

// "ostreladmin check" names a setting the store holds but cannot be used
// (its default applies) and notes the ones it lacks.
TEST_F(SessionsToolTest, CheckReportsDamagedAndMissingSiteSettings)
{
    admin->ensureSecurityTables();
    // On a store without policy rows a missing setting is a note, not a problem: the exit code
    // stays 0 and the output still ends in "ok".
    Result r = runTool({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("note: sitepol: no LOCKOUT_THRESHOLD row; the default 5 applies")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(QLatin1String("ok"))) << r.out.toStdString();

    // Stores a complete policy first, so the notes about missing rows disappear and just the two
    // damaged values below remain to be reported.
    SitePolicyStore::Write(s(), SitePolicy());
    // Written one by one as text, since a SitePolicy holds numbers and could not carry "forever".
    // The 0 is a number but lies below the window's range, so both ways of being unusable are
    // covered.
    SiteSettings::SetValue(s(), QStringLiteral("LOCKOUT_WINDOW"), QStringLiteral("0"));
    SiteSettings::SetValue(s(), QStringLiteral("AUDIT_RETENTION"), QStringLiteral("forever"));
    r = runTool({QStringLiteral("check")});
    // A damaged setting, unlike a missing one, makes the check fail, with an exit code of its own.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.out.contains(QStringLiteral("sitepol: LOCKOUT_WINDOW holds \"0\""))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("sitepol: AUDIT_RETENTION holds \"forever\""))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1String("note:"))) << r.out.toStdString();
}

} // namespace
