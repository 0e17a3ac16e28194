#include "admintool/sessionscommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/sessionregistry.h"

#include <QCommandLineParser>

#include <cstdio>

namespace SessionsCommand {

using namespace AdminCommandLine;

namespace {

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}

QString state(const SessionRegistry::Session &s, const SessionRegistry::Settings &settings)
{
    if (!s.isOpen())
        return QStringLiteral("ended %1 (%2)").arg(timeText(s.ended), s.endReason);
    return SessionRegistry::IsStale(s, settings, SecurityClock::now()) ? QStringLiteral("stale")
                                                                        : QStringLiteral("open");
}

} // namespace

void addListOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("all"), QStringLiteral("Also the ended sessions.")});
}

void addEndOptions(QCommandLineParser &parser)
{
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The session to end (see \"sessions\")."),
                                 QStringLiteral("[ID]"));
    parser.addOption({QStringLiteral("user"), QStringLiteral("End every open session of this user instead."),
                      QStringLiteral("USER")});
    parser.addOption({QStringLiteral("reason"),
                      QStringLiteral("Words shown to the person and kept in the audit trail."),
                      QStringLiteral("TEXT")});
}

int list(const QCommandLineParser &parser, TAdminStore &store)
{
    store.ensureSecurityTables();
    odb::Store &s = store.database()->store();
    const SessionRegistry::Settings settings = SessionRegistry::ReadSettings(s);
    const QList<SessionRegistry::Session> sessions = SessionRegistry::List(s, parser.isSet(QStringLiteral("all")));
    printLine(stdout, QStringLiteral("ID\tUSER\tWORKSTATION\tOS USER\tPROCESS\tSTARTED (UTC)\tLAST SEEN (UTC)\tSTATE"));
    for (const SessionRegistry::Session &session : sessions)
        printLine(stdout, QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
                              .arg(session.id)
                              .arg(session.userName, session.workstation, session.osUser)
                              .arg(session.process)
                              .arg(timeText(session.started), timeText(session.lastSeen), state(session, settings)));
    return Success;
}

int end(const QCommandLineParser &parser, TAdminStore &store)
{
    const QStringList ids = parser.positionalArguments();
    const bool byUser = parser.isSet(QStringLiteral("user"));
    if (byUser == !ids.isEmpty() || ids.size() > 1) {
        printLine(stderr, QStringLiteral("end-session: give one session ID or --user USER."));
        return UsageError;
    }
    bool ok = true;
    const int id = byUser ? 0 : ids.first().toInt(&ok);
    if (!ok || (!byUser && id <= 0)) {
        printLine(stderr, QStringLiteral("end-session: \"%1\" is not a session ID.").arg(ids.first()));
        return UsageError;
    }
    store.ensureSecurityTables();
    odb::Store &s = store.database()->store();
    const QString reason = parser.value(QStringLiteral("reason"));
    const int ended = byUser ? SessionRegistry::EndUserSessions(s, parser.value(QStringLiteral("user")),
                                                                SessionRegistry::AdministratorReason(), reason)
                             : SessionRegistry::EndSession(s, id, reason);
    if (ended == 0) {
        printLine(stderr, byUser ? QStringLiteral("No open session of %1.").arg(parser.value(QStringLiteral("user")))
                                 : QStringLiteral("No open session %1.").arg(id));
        return InvalidInput;
    }
    printLine(stdout, QStringLiteral("%1 session(s) ended.").arg(ended));
    return Success;
}

} // namespace SessionsCommand
