#ifndef OSTREL_STORE_SESSIONREGISTRY_H
#define OSTREL_STORE_SESSIONREGISTRY_H

#include <QDateTime>
#include <QList>
#include <QString>

namespace odb {
class Store;
}

// The live sessions of a store: one row per login of a running component,
// kept alive while it runs and ended at logoff, at a change of user, at exit
// or by an administrator. Every workstation sharing the store sees them, so
// an administrator can tell who is logged in where and end a session; the
// running component watches its own row and ends when it is ended.
namespace SessionRegistry {

struct Session {
    int id = 0;
    QString userName;
    QString workstation;
    QString osUser;
    qint64 process = 0;
    QDateTime started;  // UTC
    QDateTime lastSeen; // UTC
    QDateTime ended;    // UTC; invalid while open
    QString endReason;  // one of the reason codes below
    QString note;       // an administrator's words

    bool isOpen() const { return !ended.isValid(); }
};

// Why a session ended, as stored.
inline QString LogoffReason() { return QStringLiteral("logoff"); }
inline QString SwitchReason() { return QStringLiteral("switch"); }
inline QString ExitReason() { return QStringLiteral("exit"); }
inline QString StaleReason() { return QStringLiteral("stale"); }
inline QString AdministratorReason() { return QStringLiteral("admin"); }
inline QString PasswordResetReason() { return QStringLiteral("password_reset"); }

// The site's session times, kept in the store so every workstation uses the
// same: how often a running component says it is alive, after how long
// without a sign of life a session shows as stale and when it is ended as
// such, and whether an administrator's password reset ends the person's
// other sessions.
struct Settings {
    int keepAliveSeconds = 30;
    int staleAfterSeconds = 90;
    int endStaleAfterSeconds = 600;
    bool resetEndsSessions = true;

    // The bounds a site may choose within, in seconds. A session shows as
    // stale only after it missed a keep-alive, so staleAfterSeconds is at
    // least twice keepAliveSeconds; a stale session is ended only once it
    // shows as stale, so endStaleAfterSeconds is at least staleAfterSeconds.
    static constexpr int ShortestKeepAlive = 5;
    static constexpr int LongestKeepAlive = 3600;
    static constexpr int LongestStaleAfter = 86400;
    static constexpr int LongestEndStaleAfter = 604800;

    // Why these settings cannot be stored, in the catalog's words; empty
    // when they can. The first problem found is told.
    QString problem() const;
};
Settings ReadSettings(odb::Store &store);
// Stores settings, all four in one write; settings with a problem() are
// refused with std::invalid_argument and nothing is stored.
void WriteSettings(odb::Store &store, const Settings &settings);

// Opens a session of userName for this workstation, operating-system user
// and process, now; returns its identifier.
// REQUIRES: a write transaction (the login's).
int Open(odb::Store &store, const QString &userName);
// Notes that session id is alive; false when it is no longer open (ended by
// someone else), in which case nothing is written. One statement.
bool KeepAlive(odb::Store &store, int id);
// Ends session id for reason, when it is still open; returns whether it was.
bool Close(odb::Store &store, int id, const QString &reason, const QString &note = QString());

// Session id as stored (id 0 when there is none).
Session Find(odb::Store &store, int id);
// The sessions, newest first: the open ones only, or all of them.
QList<Session> List(odb::Store &store, bool includeEnded);
// Whether open session s has missed its keep-alives at now.
bool IsStale(const Session &s, const Settings &settings, const QDateTime &now);

// An administrator's end of session id (or of every open session of a
// user), recorded in the audit trail with the reason; returns how many
// sessions ended.
int EndSession(odb::Store &store, int id, const QString &note);
int EndUserSessions(odb::Store &store, const QString &userName, const QString &reason, const QString &note,
                    int exceptId = 0);
// After an administrator's reset of userName's password: ends that
// person's sessions on other workstations and processes, with the reset as
// the reason, unless the settings turn this off. Returns how many.
// REQUIRES: may run inside the reset's write transaction.
int EndAfterPasswordReset(odb::Store &store, const QString &userName);
// Ends the sessions whose last sign of life is older than the settings
// allow; returns how many.
int EndStaleSessions(odb::Store &store);

} // namespace SessionRegistry

#endif
