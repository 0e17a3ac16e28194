/*
 * Lists sessions, ends them, and shows or changes the times that decide when a session counts as
 * stale or is ended. The add functions declare the options that list, end and settings later read
 * from the same parser, so a command's options must be added before parsing. A settings change
 * goes from the stored values through changed, which applies the options to a copy and checks the
 * whole, and then to one write. The listing uses the stored settings as well, to tell open
 * sessions from stale ones.
 */
#include "admintool/sessionscommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/sessionregistry.h"
#include "texts/catalog.h"

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace SessionsCommand {

using namespace AdminCommandLine;

namespace {

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// An unset time prints as "-", which keeps the columns of the listing aligned. The time is printed
// as it stands, with no conversion to another zone.
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}

QString state(const SessionRegistry::Session &s, const SessionRegistry::Settings &settings)
{
    // Tested before staleness, so an ended session shows its end time and reason however old its
    // last sign of life is.
    if (!s.isOpen())
        return QStringLiteral("ended %1 (%2)").arg(timeText(s.ended), s.endReason);
    return SessionRegistry::IsStale(s, settings, SecurityClock::now()) ? QStringLiteral("stale")
                                                                        : QStringLiteral("open");
}

using Settings = SessionRegistry::Settings;

// The options naming a number of seconds, and the setting each changes.
struct SecondsOption {
    const char *name;
    // A pointer to member lets one loop parse every option of this kind and store the number in
    // the right field.
    int Settings::*field;
};
// The names must match those declared in addSettingsOptions and printed by showSettings, which
// spell them out again. A name that differs from the declared one would never count as set.
const SecondsOption SecondsOptions[] = {
    {"keepalive", &Settings::keepAliveSeconds},
    {"stale-after", &Settings::staleAfterSeconds},
    {"end-stale-after", &Settings::endStaleAfterSeconds},
};
// Kept out of the table above because its value is a word, not a number.
const char *const ResetEndsOption = "reset-ends";

QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

void showSettings(const Settings &s)
{
    printLine(stdout, QStringLiteral("keepalive: %1").arg(s.keepAliveSeconds));
    printLine(stdout, QStringLiteral("stale-after: %1").arg(s.staleAfterSeconds));
    printLine(stdout, QStringLiteral("end-stale-after: %1").arg(s.endStaleAfterSeconds));
    printLine(stdout, QStringLiteral("reset-ends: %1").arg(onOff(s.resetEndsSessions)));
}

// The stored settings with the options' changes; nullopt after a usage
// error was printed. Ranges and how the times fit together are the
// settings' own rule, the same the administration window applies.
std::optional<Settings> changed(const QCommandLineParser &parser, Settings s)
{
    // The settings came in by value, so leaving halfway after a bad option discards the changes
    // already applied. Options not given keep their stored value.
    for (const SecondsOption &o : SecondsOptions) {
        const QString name = QLatin1String(o.name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        // Spaces around the number are accepted, but "1.5", "30s" and an empty value all clear ok.
        const int value = parser.value(name).trimmed().toInt(&ok);
        if (!ok) {
            printLine(stderr, QStringLiteral("session-settings: --%1 must be a whole number of seconds, not \"%2\".")
                                  .arg(name, parser.value(name)));
            return std::nullopt;
        }
        s.*o.field = value;
    }
    const QString reset = QLatin1String(ResetEndsOption);
    if (parser.isSet(reset)) {
        const QString value = parser.value(reset);
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            printLine(stderr, QStringLiteral("session-settings: --%1 must be on or off.").arg(reset));
            return std::nullopt;
        }
        s.resetEndsSessions = value == QLatin1String("on");
    }
    // Checked once, after all the options are applied, because the times depend on each other.
    // With a stored stale-after of 90, a keepalive of 60 alone breaks the rule of at least twice
    // the keep-alive; given together with a stale-after of 120 it fits that rule. A check inside
    // the loop would refuse such a pair halfway.
    const QString problem = s.problem();
    if (!problem.isEmpty()) {
        printLine(stderr, Catalog::format(40768, problem));
        return std::nullopt;
    }
    return s;
}

bool anyChange(const QCommandLineParser &parser)
{
    // Tells a request to show from a request to change. An option given with its present value
    // still counts as a change and leads to a write.
    for (const SecondsOption &o : SecondsOptions)
        if (parser.isSet(QLatin1String(o.name)))
            return true;
    return parser.isSet(QLatin1String(ResetEndsOption));
}

} // namespace

void addListOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("all"), QStringLiteral("Also the ended sessions.")});
}

void addEndOptions(QCommandLineParser &parser)
{
    // The brackets in the syntax text only tell the reader that the ID may be left out; end itself
    // enforces the choice between an ID and a user.
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The session to end (see \"sessions\")."),
                                 QStringLiteral("[ID]"));
    parser.addOption({QStringLiteral("user"), QStringLiteral("End every open session of this user instead."),
                      QStringLiteral("USER")});
    parser.addOption({QStringLiteral("reason"),
                      QStringLiteral("Words shown to the person and kept in the audit trail."),
                      QStringLiteral("TEXT")});
}

void addSettingsOptions(QCommandLineParser &parser)
{
    // The limits in these help texts come from the constants of Settings, so the help follows when
    // they change.
    parser.addOption({QStringLiteral("keepalive"),
                      QStringLiteral("Seconds between a workstation's signs of life, %1 to %2.")
                          .arg(Settings::ShortestKeepAlive)
                          .arg(Settings::LongestKeepAlive),
                      QStringLiteral("S")});
    parser.addOption({QStringLiteral("stale-after"),
                      QStringLiteral("Seconds without a sign of life before a session shows as stale: at least "
                                     "twice the keep-alive, at most %1.")
                          .arg(Settings::LongestStaleAfter),
                      QStringLiteral("S")});
    parser.addOption({QStringLiteral("end-stale-after"),
                      QStringLiteral("Seconds without a sign of life before a session is ended: at least "
                                     "stale-after, at most %1.")
                          .arg(Settings::LongestEndStaleAfter),
                      QStringLiteral("S")});
    parser.addOption({QLatin1String(ResetEndsOption),
                      QStringLiteral("Whether an administrator's password reset ends the person's other "
                                     "sessions: on or off."),
                      QStringLiteral("on|off")});
}

int settings(const QCommandLineParser &parser, TAdminStore &store)
{
    // Must stay ahead of the first read of the settings, also when they are merely shown.
    store.ensureSecurityTables();
    odb::Store &s = store.database()->store();
    if (!anyChange(parser)) {
        showSettings(SessionRegistry::ReadSettings(s));
        return Success;
    }
    const std::optional<Settings> wanted = changed(parser, SessionRegistry::ReadSettings(s));
    if (!wanted)
        return UsageError;
    SessionRegistry::WriteSettings(s, *wanted);
    // Read again from the store, so the lines printed are what was stored and not just what was
    // asked for.
    showSettings(SessionRegistry::ReadSettings(s));
    return Success;
}

int list(const QCommandLineParser &parser, TAdminStore &store)
{
    store.ensureSecurityTables();
    odb::Store &s = store.database()->store();
    // Read once before the loop, so all rows are judged by the same settings; the clock is read
    // anew for each open session.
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
    // The equality refuses both wrong combinations: a user together with an ID (true == true) and
    // neither of them (false == false). The size test catches two IDs without a user, such as "4
    // 7".
    if (byUser == !ids.isEmpty() || ids.size() > 1) {
        printLine(stderr, QStringLiteral("end-session: give one session ID or --user USER."));
        return UsageError;
    }
    // Starts as true because the user path parses no number and must pass the next test.
    bool ok = true;
    const int id = byUser ? 0 : ids.first().toInt(&ok);
    // Refuses "12x", which does not parse, as well as "0" and "-3", which do. Taking the first ID
    // for the message is sound because this branch is reached only without --user, when exactly
    // one ID was given.
    if (!ok || (!byUser && id <= 0)) {
        printLine(stderr, QStringLiteral("end-session: \"%1\" is not a session ID.").arg(ids.first()));
        return UsageError;
    }
    // The arguments are checked before this point, so a malformed command does not touch the
    // store.
    store.ensureSecurityTables();
    odb::Store &s = store.database()->store();
    const QString reason = parser.value(QStringLiteral("reason"));
    const int ended = byUser ? SessionRegistry::EndUserSessions(s, parser.value(QStringLiteral("user")),
                                                                SessionRegistry::AdministratorReason(), reason)
                             : SessionRegistry::EndSession(s, id, reason);
    // A well-formed request that ended nothing returns InvalidInput, which lets a script tell it
    // from a usage error.
    if (ended == 0) {
        printLine(stderr, byUser ? QStringLiteral("No open session of %1.").arg(parser.value(QStringLiteral("user")))
                                 : QStringLiteral("No open session %1.").arg(id));
        return InvalidInput;
    }
    printLine(stdout, QStringLiteral("%1 session(s) ended.").arg(ended));
    return Success;
}

} // namespace SessionsCommand
