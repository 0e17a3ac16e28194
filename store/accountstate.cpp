#include "store/accountstate.h"

#include "platform/db/changelistener.h"
#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "store/tabledefs.h"

namespace AccountState {

namespace {

    QString key(const QString &name) { return name.left(TableDefs::UserNameSize); }

    QString sql(const char *text) { return QString::fromLatin1(text).arg(SecurityTables::stateTable()); }

    struct Row {
        bool exists = false;
        int failures = 0;
        QDateTime firstFailure;
        QDateTime lockedUntil;
        QDateTime lastLogin;
    };

    Row readRow(odb::Store &store, const QString &name)
    {
        odb::Statement st(store,
            sql("SELECT FAILURES, FIRST_FAILURE, LOCKED_UNTIL, LAST_LOGIN FROM %1 WHERE USER_NAME = ?1"));
        st.bindAll({ key(name) });
        Row row;
        if (st.step()) {
            row.exists = true;
            row.failures = int(st.int64(0));
            row.firstFailure = SecurityClock::fromText(st.raw(1).toString());
            row.lockedUntil = SecurityClock::fromText(st.raw(2).toString());
            row.lastLogin = SecurityClock::fromText(st.raw(3).toString());
        }
        return row;
    }

    QVariant textOrNull(const QDateTime &time)
    {
        return time.isValid() ? QVariant(SecurityClock::toText(time)) : QVariant();
    }

    void writeFailures(odb::Store &store, const QString &name, const Row &row)
    {
        const QVariantList values { key(name), row.failures, textOrNull(row.firstFailure),
            textOrNull(row.lockedUntil) };
        odb::Statement st(store, row.exists
                ? sql("UPDATE %1 SET FAILURES = ?2, FIRST_FAILURE = ?3, LOCKED_UNTIL = ?4"
                      " WHERE USER_NAME = ?1")
                : sql("INSERT INTO %1 (USER_NAME, FAILURES, FIRST_FAILURE, LOCKED_UNTIL)"
                      " VALUES (?1, ?2, ?3, ?4)"));
        st.bindAll(values);
        st.step();
    }


} // namespace

namespace {

    // Counts one failure into row at now; returns whether it locked the name.
    // A window that has run out starts again at one; an old lock that has
    // run out is dropped.
    bool countFailure(Row &row, const QDateTime &now, const LockoutPolicy &policy, bool neverLock)
    {
        const bool windowOver = !row.firstFailure.isValid()
            || row.firstFailure.addSecs(qint64(policy.windowMinutes) * 60) <= now;
        const bool locked = row.lockedUntil.isValid() && row.lockedUntil > now;
        if (windowOver && !locked) {
            row.failures = 0;
            row.firstFailure = now;
        }
        if (!locked)
            row.lockedUntil = QDateTime();
        row.failures += 1;
        if (!neverLock && !locked && policy.threshold > 0 && row.failures >= policy.threshold) {
            row.lockedUntil = now.addSecs(qint64(policy.lockMinutes) * 60);
            return true;
        }
        return false;
    }

    // Takes back `count` failures the attempt `seen` counted or saw, as long
    // as they are still in the row (the same window). A lock the attempt set
    // goes with them when nobody has failed since; a lock set by another
    // workstation's failure stays.
    void forget(Row &row, const Attempt &seen, int count)
    {
        if (row.firstFailure != seen.windowStart)
            return; // another window: nothing of this attempt is left
        const bool failedSince = row.failures > seen.failuresSeen;
        row.failures = qMax(0, row.failures - count);
        if (seen.lockedNow && !failedSince)
            row.lockedUntil = QDateTime();
        if (row.failures == 0 && !row.lockedUntil.isValid())
            row.firstFailure = QDateTime();
    }

} // namespace

Failure RecordFailure(odb::Store &store, const QString &name, const LockoutPolicy &policy,
    bool neverLock)
{
    Failure result;
    store.write([&] {
        Row row = readRow(store, name);
        result.lockedNow = countFailure(row, SecurityClock::now(), policy, neverLock);
        writeFailures(store, name, row);
        result.failures = row.failures;
    });
    return result;
}

Attempt CountAttempt(odb::Store &store, const QString &name, const LockoutPolicy &policy,
    bool neverLock)
{
    Attempt attempt;
    store.write([&] {
        const QDateTime now = SecurityClock::now();
        // The row is made first when missing, so that a first attempt runs
        // the statements of any other: the work does not tell a new name.
        odb::Statement insert(store, sql("INSERT INTO %1 (USER_NAME, FAILURES) SELECT ?1, 0"
                                         " WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE USER_NAME = ?1)"));
        insert.bindAll({ key(name) });
        insert.step();
        Row row = readRow(store, name);
        attempt.locked = row.lockedUntil.isValid() && row.lockedUntil > now;
        attempt.lockedNow = countFailure(row, now, policy, neverLock);
        writeFailures(store, name, row);
        // Running sessions follow a lock of their account; the count alone
        // concerns this login only.
        if (!attempt.lockedNow)
            odb::announceQuietly(store);
        attempt.failuresBefore = row.failures - 1;
        attempt.failuresSeen = row.failures;
        // As the store keeps it (whole seconds), to compare with it later.
        attempt.windowStart = SecurityClock::fromText(SecurityClock::toText(row.firstFailure));
    });
    return attempt;
}

void Withdraw(odb::Store &store, const QString &name, const Attempt &seen)
{
    store.write([&] {
        odb::announceQuietly(store);
        Row row = readRow(store, name);
        forget(row, seen, 1);
        writeFailures(store, name, row);
    });
}

bool IsLocked(odb::Store &store, const QString &name) { return LockedUntil(store, name).isValid(); }

QDateTime LockedUntil(odb::Store &store, const QString &name)
{
    const Row row = readRow(store, name);
    if (row.lockedUntil.isValid() && row.lockedUntil > SecurityClock::now())
        return row.lockedUntil;
    return {};
}

void RecordSuccess(odb::Store &store, const QString &name, const QString &workstation,
    const Attempt &seen)
{
    store.write([&] {
        Row row = readRow(store, name);
        forget(row, seen, seen.failuresSeen);
        writeFailures(store, name, row);
        odb::Statement st(store,
            sql("UPDATE %1 SET LAST_LOGIN = ?2, LAST_WORKSTATION = ?3 WHERE USER_NAME = ?1"));
        st.bindAll({ key(name), SecurityClock::toText(SecurityClock::now()),
            workstation.left(SecurityTables::WorkstationSize) });
        st.step();
    });
}

bool Unlock(odb::Store &store, const QString &name)
{
    bool wasLocked = false;
    store.write([&] {
        wasLocked = IsLocked(store, name);
        odb::Statement st(store,
            sql("UPDATE %1 SET FAILURES = 0, FIRST_FAILURE = NULL, LOCKED_UNTIL = NULL"
                " WHERE USER_NAME = ?1"));
        st.bindAll({ key(name) });
        st.step();
    });
    return wasLocked;
}

QDateTime LastLogin(odb::Store &store, const QString &name) { return readRow(store, name).lastLogin; }

int PurgeStale(odb::Store &store, const LockoutPolicy &policy)
{
    const QDateTime now = SecurityClock::now();
    int removed = 0;
    store.write([&] {
        odb::Statement st(store,
            sql("DELETE FROM %1 WHERE LAST_LOGIN IS NULL"
                " AND (LOCKED_UNTIL IS NULL OR LOCKED_UNTIL <= ?1)"
                " AND (FIRST_FAILURE IS NULL OR FIRST_FAILURE <= ?2)"));
        st.bindAll({ SecurityClock::toText(now),
            SecurityClock::toText(now.addSecs(-qint64(policy.windowMinutes) * 60)) });
        st.step();
        removed = st.changes();
    });
    return removed;
}

int ProgressiveDelayMs(int failures, int longestMs)
{
    if (failures <= 0)
        return 0;
    const int shift = qMin(failures - 1, 20); // 2^20 s is over any cap
    return int(qMin(qint64(1000) << shift, qint64(longestMs)));
}

} // namespace AccountState
