#ifndef OSTREL_STORE_AUDITTRAIL_H
#define OSTREL_STORE_AUDITTRAIL_H

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace odb {
class Store;
}

/// The audit trail: events recorded in the store's events table, each with
/// its time (UTC), the workstation, the operating-system user, the Ostrel
/// user, a kind and a detail. A detail names accounts, profiles and counts;
/// it never holds a password in any form, and callers must keep it so.
namespace AuditTrail {

/// The kinds, as stored in KIND.
enum class Kind {
    LoginSucceeded,
    LoginFailed, ///< detail: the reason (unknown name, wrong password, ...)
    AccountLocked,
    AccountUnlocked,
    PasswordChanged,
    PasswordChangeForced,
    UserCreated,
    UserChanged,
    UserDeleted,
    ProfileCreated,
    ProfileChanged,
    ProfileDeleted,
    RightsApplied,
    RegistryChanged,
    StoreRebuilt,
    // The second factor. Details name the account and how (never a
    // secret or a code).
    SecondFactorEnrolled,
    SecondFactorReset,
    RecoveryCodeUsed,
    SecondFactorRefused, // detail: wrong code, replayed code, clock off, ...
    SessionEnded,        // detail: the session, whose it was, the reason given
    PasswordsConverted,  // detail: how many passwords took the one-way form
    PolicyChanged,       // detail: which site setting, from what to what
};
/// The code stored in KIND for kind (such as "login_failed").
QString kindCode(Kind kind);
/// Every stored code, in the order of Kind.
QStringList kindCodes();

/// One recorded event, as Read() returns it.
struct Event {
    QDateTime time; ///< UTC
    /// The workstation (host name) the event came from.
    QString workstation;
    /// The operating-system user of the process that recorded it.
    QString osUser;
    /// The Ostrel user it concerns.
    QString userName;
    /// The kind's code (see kindCode()).
    QString kind;
    /// What happened, in words; never a password.
    QString detail;
};

/// What the audit page filters by; empty members do not filter.
struct Filter {
    QString userName; ///< exact
    QString kind;     ///< a kind code
    QDate from;       ///< first day, in UTC
    QDate to;         ///< last day, in UTC
    /// Exact; the events this account did and those done to it (see
    /// subject()), such as its unlock by an administrator.
    QString account;
};

/// The account an event is about: the name at a login, a lock or a
/// password change (the user of the event), the account an administrator
/// created, changed, deleted or unlocked, and the user whose rights were
/// applied (named in the detail). Empty for an event about no account
/// (a profile, the registry, the store).
QString subject(const Event &event);

/// The Ostrel user that events of this process name when the caller gives
/// none: the user of the last successful login.
void setActor(const QString &userName);
/// The Ostrel user set by setActor(); empty before any login.
QString actor();

/// While a Quiet object lives, the data module's row events (user or
/// profile changed) are not recorded: the operation in progress records an
/// event of its own (a password change, the login's deactivation).
class Quiet
{
public:
    /// Stops the recording of row events until destroyed.
    Quiet();
    /// Lets row events be recorded again (unless another Quiet lives).
    ~Quiet();
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;
    /// Whether a Quiet object lives now.
    static bool active();
};

/// Records one event now, on the store's connection (inside any transaction
/// open there). userName empty: actor(). Texts longer than their fields are
/// cut to the field's size.
void Record(odb::Store &store, Kind kind, const QString &detail, const QString &userName = QString());

/// Every recorded event is also written to the operating system's log as
/// one line (syslog(3), facility authpriv, under the program's name with
/// its process id), so that a site's log collector keeps a copy that a
/// workstation's user cannot edit. The line names the kind, the Ostrel
/// user, the workstation, the operating-system user and the detail:
///   ostrel: event=login_failed user="ana" workstation="ws1" os_user="ana" detail="wrong password"
/// It is written when the event is recorded, so an event whose transaction
/// is rolled back afterwards still appears there.
///
/// A sink receives each line with its syslog priority (facility | level);
/// tests replace the default, which hands it to syslog(3).
using SystemLogSink = void (*)(int priority, const QByteArray &line);
/// Installs sink (nullptr: the default) and returns the one it replaces.
SystemLogSink setSystemLogSink(SystemLogSink sink);
/// The line the system log receives for an event, as the sink gets it.
QByteArray systemLogLine(const Event &event);

/// Record for the data module's and the administration window's row events:
/// nothing while a Quiet object lives, or when the store has no events
/// table (a store made before it, not yet opened by the component).
void RecordChange(odb::Store &store, Kind kind, const QString &detail);

/// Events matching filter, newest first.
QList<Event> Read(odb::Store &store, const Filter &filter);

/// Where a page of events (ReadPage()) ended: the next page starts with
/// the event recorded just before it. A default Position starts at the
/// newest event.
struct Position {
    QString time;    ///< EVENT_TIME as stored
    qint64 row = 0;  ///< the row's identity in the store
    /// Whether this is a position after an event (not the default start).
    bool isValid() const { return row > 0; }
};

/// One page of events, newest first.
struct Page {
    /// The page's events, newest first.
    QList<Event> events;
    /// Where the next page starts.
    Position next;
    /// No event matching the filter lies beyond this page.
    bool atEnd = true;
};

/// Up to count events matching filter, newest first, starting after
/// `after`. The store applies the filter and the limit, so a page costs the
/// same however long the trail is; pages read one after the other list
/// each event once, even while new events are recorded. With an account
/// filter a page may hold fewer events than count and still not be the
/// last (events that only mention the account are told apart here).
Page ReadPage(odb::Store &store, const Filter &filter, int count, const Position &after = Position());

/// Removes the events older than cutoff in one transaction; returns how many.
int Purge(odb::Store &store, const QDateTime &cutoff);

/// The workstation (host name) and the operating-system user of this process.
QString workstation();
/// The operating-system user of this process.
QString osUser();

} // namespace AuditTrail

#endif
