/*
 * Keeps login sessions as table rows: Open inserts one, KeepAlive moves its LAST_SEEN on, and
 * Close sets ENDED, the reason and the note but leaves the row in place. A NULL ENDED is what
 * marks a row as open, and the updates test for it, so the first end of a session wins. The
 * functions that end sessions for a user, a reset or staleness collect the open identifiers first
 * and then pass each to Close. Open relies on its caller's write transaction, while the other
 * writers start their own.
 */
#include "store/sessionregistry.h"

#include "platform/db/changelistener.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "store/tabledefs.h"
#include "texts/catalog.h"

#include <QCoreApplication>

#include <stdexcept>

namespace SessionRegistry {

namespace {

    // readSession takes these columns by position, so a change of order here needs the same change
    // there.
    constexpr const char *Columns =
        "SESSION_ID, USER_NAME, WORKSTATION, OS_USER, PROCESS, STARTED, LAST_SEEN, ENDED, END_REASON, NOTE";

    // The %1 in text becomes the table's name; values are bound to ?1, ?2 and so on, never pasted
    // in.
    QString sql(const char *text) { return QString::fromLatin1(text).arg(SecurityTables::sessionsTable()); }

    // A SELECT of every column of the sessions table; rest names the
    // table as %1.
    QString selectSql(const char *rest)
    {
        return (QStringLiteral("SELECT ") + QLatin1String(Columns) + QLatin1String(rest))
            .arg(SecurityTables::sessionsTable());
    }

    QString settingSql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::sessionSettingTable());
    }

    Session readSession(const odb::Statement &st)
    {
        Session s;
        s.id = int(st.int64(0));
        s.userName = st.raw(1).toString();
        s.workstation = st.raw(2).toString();
        s.osUser = st.raw(3).toString();
        s.process = st.int64(4);
        s.started = SecurityClock::fromText(st.raw(5).toString());
        s.lastSeen = SecurityClock::fromText(st.raw(6).toString());
        // isOpen() tests only whether this time is valid, so it rests on fromText giving an
        // invalid time for the NULL of an open row.
        s.ended = SecurityClock::fromText(st.raw(7).toString());
        s.endReason = st.raw(8).toString();
        s.note = st.raw(9).toString();
        return s;
    }

    QString now() { return SecurityClock::toText(SecurityClock::now()); }

    // Ends the sessions statement selects (their identifiers in column 0).
    QList<int> openIds(odb::Store &store, const QString &where, const QVariantList &values)
    {
        // where is joined on after ENDED IS NULL and numbers its own parameters from ?1, in the
        // order of values. The whole list is read before it is returned, so callers can update the
        // rows without a SELECT still stepping over them.
        odb::Statement st(store, sql("SELECT SESSION_ID FROM %1 WHERE ENDED IS NULL AND ") + where);
        st.bindAll(values);
        QList<int> ids;
        while (st.step())
            ids << int(st.int64(0));
        return ids;
    }

    // Deleting first makes this work whether or not the name has a row, and leaves one row per
    // name. It belongs inside a write transaction: between the two statements the setting has no
    // row, and ReadSettings would give its default.
    void writeSetting(odb::Store &store, const char *name, int value)
    {
        odb::Statement del(store, settingSql("DELETE FROM %1 WHERE NAME = ?1"));
        del.bindAll({QLatin1String(name)});
        del.step();
        odb::Statement ins(store, settingSql("INSERT INTO %1 (NAME, VALUE) VALUES (?1, ?2)"));
        ins.bindAll({QLatin1String(name), QString::number(value)});
        ins.step();
    }

} // namespace

// Starts from the defaults of Settings and overlays the rows found, so a missing row keeps its
// default and a row with an unknown name is passed over.
Settings ReadSettings(odb::Store &store)
{
    Settings s;
    odb::Statement st(store, settingSql("SELECT NAME, VALUE FROM %1"));
    while (st.step()) {
        const QString name = st.raw(0).toString();
        bool ok = false;
        const int value = st.raw(1).toString().toInt(&ok);
        if (!ok)
            continue; // a damaged value keeps its default
        if (name == QLatin1String("KEEPALIVE"))
            s.keepAliveSeconds = value;
        else if (name == QLatin1String("STALE_AFTER"))
            s.staleAfterSeconds = value;
        else if (name == QLatin1String("END_STALE_AFTER"))
            s.endStaleAfterSeconds = value;
        else if (name == QLatin1String("RESET_ENDS"))
            s.resetEndsSessions = value != 0;
    }
    return s;
}

// The checks go from keepAliveSeconds outwards, because each later lower bound is taken from a
// value already checked. With a keep-alive of 30, staleAfterSeconds must be 60 to 86400; with 90
// chosen there, endStaleAfterSeconds must be 90 to 604800. Doubling cannot overflow, as the
// keep-alive is at most 3600 by then.
QString Settings::problem() const
{
    const auto seconds = [](int value) { return QString::number(value); };
    if (keepAliveSeconds < ShortestKeepAlive)
        return Catalog::format(40769, seconds(ShortestKeepAlive));
    if (keepAliveSeconds > LongestKeepAlive)
        return Catalog::format(40770, seconds(LongestKeepAlive));
    if (staleAfterSeconds < 2 * keepAliveSeconds)
        return Catalog::format(40771, seconds(2 * keepAliveSeconds));
    if (staleAfterSeconds > LongestStaleAfter)
        return Catalog::format(40772, seconds(LongestStaleAfter));
    if (endStaleAfterSeconds < staleAfterSeconds)
        return Catalog::format(40773, seconds(staleAfterSeconds));
    if (endStaleAfterSeconds > LongestEndStaleAfter)
        return Catalog::format(40774, seconds(LongestEndStaleAfter));
    return QString();
}

void WriteSettings(odb::Store &store, const Settings &s)
{
    const QString problem = s.problem();
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    store.write([&] {
        writeSetting(store, "KEEPALIVE", s.keepAliveSeconds);
        writeSetting(store, "STALE_AFTER", s.staleAfterSeconds);
        writeSetting(store, "END_STALE_AFTER", s.endStaleAfterSeconds);
        writeSetting(store, "RESET_ENDS", s.resetEndsSessions ? 1 : 0);
    });
}

int Open(odb::Store &store, const QString &userName)
{
    using namespace SecurityTables;
    odb::Statement next(store, sql("SELECT MAX(SESSION_ID) FROM %1"));
    // MAX over an empty table gives one row holding NULL, hence the isNull test; the first session
    // gets 1. Identifiers therefore start above 0, which Find uses for "none". Two logins could
    // read the same maximum without the write transaction the header asks for.
    const int id = next.step() && !next.isNull(0) ? int(next.int64(0)) + 1 : 1;
    odb::Statement st(store,
        sql("INSERT INTO %1 (SESSION_ID, USER_NAME, WORKSTATION, OS_USER, PROCESS, STARTED, LAST_SEEN)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"));
    // The names are cut to their column sizes, so a search by user or workstation has to cut its
    // value the same way to match. The one time bound to ?6 fills both STARTED and LAST_SEEN.
    st.bindAll({id, userName.left(TableDefs::UserNameSize), AuditTrail::workstation().left(WorkstationSize),
        AuditTrail::osUser().left(OsUserSize), QCoreApplication::applicationPid(), now()});
    st.step();
    return id;
}

bool KeepAlive(odb::Store &store, int id)
{
    bool open = false;
    store.write([&] {
        // Every workstation's keep-alive would otherwise wake every other
        // workstation of a server store to read its rights again.
        odb::announceQuietly(store);
        odb::Statement st(store, sql("UPDATE %1 SET LAST_SEEN = ?2 WHERE SESSION_ID = ?1 AND ENDED IS NULL"));
        st.bindAll({id, now()});
        st.step();
        // No row changes when the session has ended or id does not exist; both are told as false.
        open = st.changes() == 1;
    });
    return open;
}

// The ENDED IS NULL condition keeps the time, reason and note of an earlier end from being
// overwritten: a second Close of the same session changes nothing and returns false.
bool Close(odb::Store &store, int id, const QString &reason, const QString &note)
{
    bool closed = false;
    store.write([&] {
        odb::Statement st(store,
            sql("UPDATE %1 SET ENDED = ?2, END_REASON = ?3, NOTE = ?4 WHERE SESSION_ID = ?1 AND ENDED IS NULL"));
        st.bindAll({id, now(), reason.left(20), note.left(SecurityTables::DetailSize)});
        st.step();
        closed = st.changes() == 1;
    });
    return closed;
}

Session Find(odb::Store &store, int id)
{
    odb::Statement st(store, selectSql(" FROM %1 WHERE SESSION_ID = ?1"));
    st.bindAll({id});
    return st.step() ? readSession(st) : Session();
}

QList<Session> List(odb::Store &store, bool includeEnded)
{
    odb::Statement st(store, selectSql(includeEnded ? " FROM %1 ORDER BY SESSION_ID DESC"
                                                    : " FROM %1 WHERE ENDED IS NULL ORDER BY SESSION_ID DESC"));
    QList<Session> sessions;
    while (st.step())
        sessions << readSession(st);
    return sessions;
}

// With the default 90 seconds, a session last seen at 12:00:00 is not yet stale at 12:01:30, only
// after it. This only judges; EndStaleSessions does the ending, by its own longer limit.
bool IsStale(const Session &s, const Settings &settings, const QDateTime &now)
{
    return s.isOpen() && s.lastSeen.addSecs(settings.staleAfterSeconds) < now;
}

int EndSession(odb::Store &store, int id, const QString &note)
{
    int ended = 0;
    store.write([&] {
        // Read before the end because the audit text needs the user and workstation. An unknown or
        // already ended session leaves here with 0 and no audit record.
        const Session s = Find(store, id);
        if (!s.id || !s.isOpen())
            return;
        ended = Close(store, id, AdministratorReason(), note) ? 1 : 0;
        // The three texts go in with a single arg call, so a "%1" typed in a note is not taken for
        // a place marker. trimmed() drops the space left by an empty note.
        AuditTrail::Record(store, AuditTrail::Kind::SessionEnded,
                           QStringLiteral("%1 %2@%3 %4").arg(id).arg(s.userName, s.workstation, note).trimmed());
    });
    return ended;
}

int EndUserSessions(odb::Store &store, const QString &userName, const QString &reason, const QString &note,
                    int exceptId)
{
    int ended = 0;
    store.write([&] {
        // The name is cut as Open cut it, or a long one would match no row. An exceptId of 0
        // spares nobody, since identifiers start at 1.
        for (int id : openIds(store, QStringLiteral("USER_NAME = ?1 AND SESSION_ID <> ?2"),
                 {userName.left(TableDefs::UserNameSize), exceptId})) {
            const Session s = Find(store, id);
            // Only a session this call really ended is counted and recorded.
            if (!Close(store, id, reason, note))
                continue;
            ++ended;
            AuditTrail::Record(store, AuditTrail::Kind::SessionEnded,
                               QStringLiteral("%1 %2@%3 %4").arg(id).arg(s.userName, s.workstation, note).trimmed());
        }
    });
    return ended;
}

int EndAfterPasswordReset(odb::Store &store, const QString &userName)
{
    if (!ReadSettings(store).resetEndsSessions)
        return 0;
    int ended = 0;
    store.write([&] {
        // Workstation and process must both match for a session to be spared: the same person's
        // session in another process here ends, and so does one elsewhere that happens to have the
        // same process number.
        for (int id : openIds(store, QStringLiteral("USER_NAME = ?1 AND NOT (WORKSTATION = ?2 AND PROCESS = ?3)"),
                 {userName.left(TableDefs::UserNameSize), AuditTrail::workstation().left(SecurityTables::WorkstationSize),
                     QCoreApplication::applicationPid()}))
            ended += Close(store, id, PasswordResetReason()) ? 1 : 0;
    });
    return ended;
}

int EndStaleSessions(odb::Store &store)
{
    int ended = 0;
    store.write([&] {
        const Settings settings = ReadSettings(store);
        // LAST_SEEN is compared as text, so this needs toText to give texts that sort in time
        // order. With the default 600 seconds, a session last seen exactly ten minutes ago stays
        // open.
        const QString cutoff = SecurityClock::toText(SecurityClock::now().addSecs(-settings.endStaleAfterSeconds));
        for (int id : openIds(store, QStringLiteral("LAST_SEEN < ?1"), {cutoff}))
            ended += Close(store, id, StaleReason()) ? 1 : 0;
    });
    return ended;
}

} // namespace SessionRegistry
