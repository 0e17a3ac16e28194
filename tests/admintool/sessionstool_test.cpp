// "ostreladmin sessions" and "ostreladmin end-session" against a store with
// sessions of two workstations.
#include "admintoolfixture.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/sessionregistry.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

class SessionsToolTest : public AdminToolFixture
{
protected:
    odb::Store &s() { return admin->database()->store(); }

    using Result = ToolRun;

    // Sessions 1 (ana at ws-1), 2 (ana at ws-2), 3 (bia at ws-1, ended).
    void addSessions()
    {
        admin->ensureSecurityTables();
        s().write([&] {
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
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3); // a header and the two open sessions, newest first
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
    EXPECT_EQ(one.endReason, SessionRegistry::AdministratorReason());
    EXPECT_EQ(one.note, QStringLiteral("Fim do turno"));
    EXPECT_TRUE(SessionRegistry::Find(s(), 2).isOpen());
    AuditTrail::Filter filter;
    filter.kind = AuditTrail::kindCode(AuditTrail::Kind::SessionEnded);
    const QList<AuditTrail::Event> events = AuditTrail::Read(s(), filter);
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].detail.contains(QStringLiteral("Fim do turno")));

    r = runTool({QStringLiteral("end-session"), QStringLiteral("--user"), QStringLiteral("ana")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(SessionRegistry::Find(s(), 2).isOpen());
    EXPECT_EQ(AuditTrail::Read(s(), filter).size(), 2);
}

TEST_F(SessionsToolTest, WrongArgumentsAndSessionsThatAreNotOpenChangeNothing)
{
    addSessions();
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
    EXPECT_EQ(SessionRegistry::List(s(), false).size(), 2);
    EXPECT_EQ(SessionRegistry::Find(s(), 3).endReason, QStringLiteral("logoff"));
}

} // namespace
