#include "store/audittrail.h"

#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/securitytables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <lmcons.h>
#else
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>
#endif

namespace AuditTrail {

namespace {

    QString &actorName()
    {
        static QString name;
        return name;
    }

    int quietDepth = 0;

    // The owner named by a rights event's detail, "<kind> <owner>: <n>
    // changed", when the kind is the one asked for. The count comes last,
    // so an owner holding ": " is still read whole.
    QString rightsOwner(const QString &detail, const QString &kindPrefix)
    {
        const int colon = detail.lastIndexOf(QLatin1String(": "));
        if (!detail.startsWith(kindPrefix) || colon < kindPrefix.size())
            return QString();
        return detail.mid(kindPrefix.size(), colon - kindPrefix.size());
    }

    // The kinds whose subject is not (only) the event's user.
    const Kind KindsNamingTheirSubject[] = {
        Kind::AccountUnlocked, Kind::UserCreated, Kind::UserChanged,
        Kind::UserDeleted, Kind::RightsApplied,
    };

    const char *const Codes[] = {
        "login_ok",
        "login_failed",
        "account_locked",
        "account_unlocked",
        "password_changed",
        "password_forced",
        "user_created",
        "user_changed",
        "user_deleted",
        "profile_created",
        "profile_changed",
        "profile_deleted",
        "rights_applied",
        "registry_changed",
        "store_rebuilt",
        "mfa_enrolled",
        "mfa_reset",
        "mfa_recovery_used",
        "mfa_refused",
        "session_ended",
        "passwords_converted",
        "policy_changed",
    };


} // namespace

QString kindCode(Kind kind) { return QLatin1String(Codes[static_cast<int>(kind)]); }

QStringList kindCodes()
{
    QStringList codes;
    for (const char *code : Codes)
        codes.append(QLatin1String(code));
    return codes;
}

QString subject(const Event &event)
{
    const auto is = [&](Kind kind) { return event.kind == kindCode(kind); };
    if (is(Kind::LoginSucceeded) || is(Kind::LoginFailed) || is(Kind::AccountLocked)
        || is(Kind::PasswordChanged) || is(Kind::PasswordChangeForced))
        return event.userName;
    if (is(Kind::AccountUnlocked) || is(Kind::UserCreated) || is(Kind::UserChanged)
        || is(Kind::UserDeleted))
        return event.detail;
    if (is(Kind::RightsApplied))
        return rightsOwner(event.detail, QStringLiteral("user "));
    return QString();
}

void setActor(const QString &userName) { actorName() = userName; }
QString actor() { return actorName(); }

Quiet::Quiet() { ++quietDepth; }
Quiet::~Quiet() { --quietDepth; }
bool Quiet::active() { return quietDepth > 0; }

QString workstation() { return QSysInfo::machineHostName(); }

namespace {

    // The account the process runs as, asked of the operating system: the
    // environment's USER or USERNAME is whatever the caller set, or nothing.
    QString processAccount()
    {
#ifdef Q_OS_WIN
        wchar_t buffer[UNLEN + 1];
        DWORD size = UNLEN + 1;
        if (GetUserNameW(buffer, &size) && size > 0)
            return QString::fromWCharArray(buffer, int(size) - 1);
        return QString();
#else
        const uid_t uid = geteuid();
        long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
        if (bufferSize <= 0)
            bufferSize = 16384;
        std::vector<char> buffer(static_cast<size_t>(bufferSize));
        passwd entry{};
        passwd *found = nullptr;
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found
            && found->pw_name && *found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
        // An account the system has no name for (a container's bare user
        // id) is still told apart by its number.
        return QStringLiteral("#%1").arg(uid);
#endif
    }

} // namespace

// Asked once: the account does not change while the process runs, and a
// directory lookup per recorded event would slow every login.
QString osUser()
{
    static const QString name = processAccount();
    return name;
}

namespace {

    // The program's name as the system log shows it: the application's
    // name, or the executable's when the host set none.
    QByteArray programIdentity()
    {
        QString name = QCoreApplication::applicationName();
        if (name.isEmpty())
            name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (name.isEmpty())
            name = QStringLiteral("ostrel");
        return name.toUtf8();
    }

    void writeToSyslog(int priority, const QByteArray &line)
    {
#ifdef Q_OS_UNIX
        // openlog keeps the pointer it is given: the identity lives as
        // long as the process.
        static const QByteArray identity = [] {
            QByteArray name = programIdentity();
            openlog(name.constData(), LOG_PID, LOG_AUTHPRIV);
            return name;
        }();
        Q_UNUSED(identity);
        syslog(priority, "%s", line.constData());
#else
        Q_UNUSED(priority);
        Q_UNUSED(line);
#endif
    }

    SystemLogSink &currentSink()
    {
        static SystemLogSink sink = &writeToSyslog;
        return sink;
    }

    // A value in double quotes, with quotes, backslashes and line breaks
    // escaped, so that one event is one line that a collector can split.
    QByteArray quoted(const QString &value)
    {
        QByteArray out = "\"";
        for (const char c : value.toUtf8()) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (c == '\n' || c == '\r' || c == '\t') {
                out += ' ';
            } else if (static_cast<unsigned char>(c) < 0x20) {
                out += '?';
            } else {
                out += c;
            }
        }
        return out + '"';
    }

    // Refusals are warnings; everything else is a notice.
    int levelOf(const QString &kind)
    {
#ifdef Q_OS_UNIX
        if (kind == kindCode(Kind::LoginFailed) || kind == kindCode(Kind::AccountLocked)
            || kind == kindCode(Kind::SecondFactorRefused))
            return LOG_WARNING;
        return LOG_NOTICE;
#else
        Q_UNUSED(kind);
        return 5;
#endif
    }

    int facility()
    {
#ifdef Q_OS_UNIX
        return LOG_AUTHPRIV;
#else
        return 10 << 3;
#endif
    }

} // namespace

SystemLogSink setSystemLogSink(SystemLogSink sink)
{
    const SystemLogSink previous = currentSink();
    currentSink() = sink ? sink : &writeToSyslog;
    return previous;
}

QByteArray systemLogLine(const Event &event)
{
    return "ostrel: event=" + event.kind.toUtf8() + " user=" + quoted(event.userName)
        + " workstation=" + quoted(event.workstation) + " os_user=" + quoted(event.osUser)
        + " detail=" + quoted(event.detail);
}

void Record(odb::Store &store, Kind kind, const QString &detail, const QString &userName)
{
    using namespace SecurityTables;
    const QString user = userName.isEmpty() ? actor() : userName;
    odb::Statement st(store,
        QStringLiteral("INSERT INTO %1 (EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .arg(eventsTable()));
    Event event;
    event.time = SecurityClock::now();
    event.workstation = workstation().left(WorkstationSize);
    event.osUser = osUser().left(OsUserSize);
    event.userName = user.left(EventUserSize);
    event.kind = kindCode(kind).left(KindSize);
    event.detail = detail.left(DetailSize);
    st.bindAll({ SecurityClock::toText(event.time), event.workstation, event.osUser, event.userName,
        event.kind, event.detail });
    st.step();
    // After the row went in: an event the store refused is not told.
    currentSink()(facility() | levelOf(event.kind), systemLogLine(event));
}

void RecordChange(odb::Store &store, Kind kind, const QString &detail)
{
    if (Quiet::active() || !store.hasTable(SecurityTables::eventsTable()))
        return;
    Record(store, kind, detail);
}

namespace {

    // The query of Read() and ReadPage(): the filter's conditions (values
    // bound, never spliced), an optional position, newest first.
    struct EventQuery {
        QStringList where;
        QVariantList values;

        void add(const QString &condition, const QVariant &value)
        {
            values.append(value);
            where.append(condition.arg(values.size()));
        }

        explicit EventQuery(const Filter &filter)
        {
            if (!filter.userName.isEmpty())
                add(QStringLiteral("USER_NAME = ?%1"), filter.userName);
            if (!filter.kind.isEmpty())
                add(QStringLiteral("KIND = ?%1"), filter.kind);
            if (!filter.account.isEmpty()) {
                // The store narrows to the account's own events and those
                // that may name it in their detail; subject() decides the
                // latter (see matches()).
                add(QStringLiteral("(USER_NAME = ?%1"), filter.account);
                QStringList kinds;
                for (const Kind kind : KindsNamingTheirSubject) {
                    values.append(kindCode(kind));
                    kinds.append(QStringLiteral("?%1").arg(values.size()));
                }
                where.last() += QStringLiteral(" OR KIND IN (%1))").arg(kinds.join(QLatin1Char(',')));
            }
            if (filter.from.isValid())
                add(QStringLiteral("EVENT_TIME >= ?%1"), filter.from.toString(QStringLiteral("yyyy-MM-dd")));
            if (filter.to.isValid())
                add(QStringLiteral("EVENT_TIME < ?%1"),
                    filter.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        }

        // Events older than position: the first term bounds the index's
        // range, the second orders events of the same second.
        void after(const Position &position)
        {
            add(QStringLiteral("EVENT_TIME <= ?%1"), position.time);
            add(QStringLiteral("(EVENT_TIME < ?%1"), position.time);
            add(QStringLiteral("rowid < ?%1)"), position.row);
            const QString second = where.takeLast();
            where.last() += QStringLiteral(" OR ") + second;
        }

        QString sql(const QString &limit = QString()) const
        {
            QString text = QStringLiteral("SELECT EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL, rowid"
                                          " FROM %1")
                               .arg(SecurityTables::eventsTable());
            if (!where.isEmpty())
                text += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            return text + QStringLiteral(" ORDER BY EVENT_TIME DESC, rowid DESC") + limit;
        }
    };

    Event eventOf(const odb::Statement &st)
    {
        Event e;
        e.time = SecurityClock::fromText(st.raw(0).toString());
        e.workstation = st.raw(1).toString();
        e.osUser = st.raw(2).toString();
        e.userName = st.raw(3).toString();
        e.kind = st.raw(4).toString();
        e.detail = st.raw(5).toString();
        return e;
    }

    bool matches(const Event &e, const Filter &filter)
    {
        return filter.account.isEmpty() || e.userName == filter.account || subject(e) == filter.account;
    }

} // namespace

QList<Event> Read(odb::Store &store, const Filter &filter)
{
    const EventQuery query(filter);
    odb::Statement st(store, query.sql());
    st.bindAll(query.values);
    QList<Event> events;
    while (st.step()) {
        const Event e = eventOf(st);
        if (matches(e, filter))
            events.append(e);
    }
    return events;
}

Page ReadPage(odb::Store &store, const Filter &filter, int count, const Position &after)
{
    Page page;
    page.next = after;
    if (count <= 0)
        return page;
    EventQuery query(filter);
    if (after.isValid())
        query.after(after);
    query.values.append(count);
    odb::Statement st(store, query.sql(QStringLiteral(" LIMIT ?%1").arg(query.values.size())));
    st.bindAll(query.values);
    int read = 0;
    while (st.step()) {
        ++read;
        page.next = { st.raw(0).toString(), st.int64(6) };
        const Event e = eventOf(st);
        if (matches(e, filter))
            page.events.append(e);
    }
    page.atEnd = read < count;
    return page;
}

int Purge(odb::Store &store, const QDateTime &cutoff)
{
    int removed = 0;
    store.write([&] {
        odb::Statement st(store,
            QStringLiteral("DELETE FROM %1 WHERE EVENT_TIME < ?1").arg(SecurityTables::eventsTable()));
        st.bindAll({ SecurityClock::toText(cutoff) });
        st.step();
        removed = st.changes();
    });
    return removed;
}

} // namespace AuditTrail
