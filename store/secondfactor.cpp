/*
 * Keeps one row per enrolled account in the mfakey table and judges typed one-time codes against
 * it. Enrol writes the row with a scrambled secret; Verify reads it back, searches the steps
 * around the clock's time for the code and moves LAST_STEP forward on success; Reset deletes the
 * row along with the recovery codes. LAST_STEP is what stops a code from being used twice, so
 * Verify reads, judges and updates it inside one write. Matches runs the same search on a secret
 * passed in by the caller and touches no row.
 */
#include "store/secondfactor.h"

#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/recoverycodes.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "store/totp.h"

namespace SecondFactor {

namespace {

    // QString::arg fills %1 with the table name, which SQL cannot take as a bound value; ?1, ?2
    // and so on are left for bindAll.
    QString sql(const char *text) { return QString::fromLatin1(text).arg(SecurityTables::factorKeyTable()); }

    bool hasTable(odb::Store &store) { return store.hasTable(SecurityTables::factorKeyTable()); }

    // The secret is kept as its base32 text scrambled the way passwords
    // are, so that it is never readable from a dump of the rows.
    QString hide(const QByteArray &secret)
    {
        return Scrambler::BytesToText(Scrambler::ScrambleBytes(Totp::ToBase32(secret).toLatin1()));
    }
    // Undoes hide step by step in reverse. Text that does not decode as base32 gives an empty
    // array, which Verify answers with Wrong, the same as a missing row.
    QByteArray reveal(const QString &stored)
    {
        bool ok = false;
        const QByteArray base32 = Scrambler::UnscrambleBytes(Scrambler::TextToBytes(stored));
        const QByteArray secret = Totp::FromBase32(QString::fromLatin1(base32), &ok);
        return ok ? secret : QByteArray();
    }

    // Drops white space and nothing else: "123 456" becomes "123456", while a letter or a dash
    // stays in the text that is compared.
    QString digitsOnly(const QString &code)
    {
        QString cleaned;
        for (const QChar c : code)
            if (!c.isSpace())
                cleaned.append(c);
        return cleaned;
    }

    // The offset (in steps, from now) whose code is code, searching
    // ClockSearch steps either side; every code is computed and compared
    // whatever matched before, so the time taken tells nothing. Returns
    // false when none matches.
    bool findOffset(const QByteArray &secret, const QString &code, const SecondFactorSettings &s,
        qint64 now, int *offset)
    {
        bool found = false;
        int best = 0;
        for (int d = -ClockSearch; d <= ClockSearch; ++d) {
            const qint64 step = now + d;
            // Close to the epoch the search would reach below step 0, and the cast to quint64
            // would turn that into a huge counter.
            if (step < 0)
                continue;
            const bool same = Totp::SameCode(Totp::Hotp(secret, quint64(step), s.digits), code);
            // The nearest match wins (a code may repeat far apart).
            if (same && (!found || qAbs(d) < qAbs(best))) {
                // The test is strict and d rises, so of two matches equally far away the earlier
                // step stays: with hits at -3 and 3, best remains -3.
                best = d;
                found = true;
            }
        }
        *offset = best;
        return found;
    }

} // namespace

// Relies on EnrolledAt giving a valid time for every row it finds, even one whose ENROLLED text
// cannot be read.
bool IsEnrolled(odb::Store &store, int userId) { return EnrolledAt(store, userId).isValid(); }

QDateTime EnrolledAt(odb::Store &store, int userId)
{
    if (!hasTable(store))
        return {};
    odb::Statement st(store, sql("SELECT ENROLLED FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
    if (!st.step())
        return {};
    const QDateTime at = SecurityClock::fromText(st.raw(0).toString());
    // A row without a readable time is still an enrolment.
    return at.isValid() ? at : QDateTime::fromMSecsSinceEpoch(0);
}

void Enrol(odb::Store &store, int userId, const QByteArray &secret)
{
    Q_ASSERT(!secret.isEmpty());
    store.write([&] {
        // USER_ID is the table's key, so the old row has to go before the new one is inserted. The
        // new row starts at LAST_STEP 0, which lets any step from 1 on pass Verify's replay test.
        odb::Statement remove(store, sql("DELETE FROM %1 WHERE USER_ID = ?1"));
        remove.bindAll({ userId });
        remove.step();
        odb::Statement insert(store,
            sql("INSERT INTO %1 (USER_ID, SECRET, ENROLLED, LAST_STEP) VALUES (?1, ?2, ?3, 0)"));
        insert.bindAll({ userId, hide(secret), SecurityClock::toText(SecurityClock::now()) });
        insert.step();
    });
}

bool Reset(odb::Store &store, int userId)
{
    if (!hasTable(store))
        return false;
    bool removed = false;
    store.write([&] {
        odb::Statement remove(store, sql("DELETE FROM %1 WHERE USER_ID = ?1"));
        remove.bindAll({ userId });
        remove.step();
        removed = remove.changes() > 0;
        // Runs even when no key row was removed, so leftover recovery codes go too; the return
        // value speaks of the key row alone.
        RecoveryCodes::Clear(store, userId);
    });
    return removed;
}

bool ResetAndRecord(odb::Store &store, int userId, const QString &userName)
{
    bool wasEnrolled = false;
    store.write([&] {
        // Reset opens its own write inside this one, so this code depends on Store::write
        // accepting nested calls.
        wasEnrolled = Reset(store, userId);
        if (wasEnrolled)
            AuditTrail::Record(store, AuditTrail::Kind::SecondFactorReset, userName);
    });
    return wasEnrolled;
}

QByteArray Secret(odb::Store &store, int userId)
{
    if (!hasTable(store))
        return {};
    odb::Statement st(store, sql("SELECT SECRET FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
    return st.step() ? reveal(st.raw(0).toString()) : QByteArray();
}

Verdict Verify(odb::Store &store, int userId, const QString &code, const SecondFactorSettings &settings)
{
    const QString typed = digitsOnly(code);
    // The returns below leave only the lambda, so a missing row, an unreadable secret or an
    // unmatched code all end as Wrong.
    Verdict verdict = Verdict::Wrong;
    store.write([&] {
        odb::Statement st(store, sql("SELECT SECRET, LAST_STEP FROM %1 WHERE USER_ID = ?1"));
        st.bindAll({ userId });
        if (!st.step())
            return;
        const QByteArray secret = reveal(st.raw(0).toString());
        const qint64 lastStep = st.int64(1);
        st.reset();
        if (secret.isEmpty())
            return;
        const qint64 now = Totp::StepOf(SecurityClock::now(), settings.period);
        int offset = 0;
        if (!findOffset(secret, typed, settings, now, &offset))
            return;
        // Tested before the replay check, so a used code from five steps back reports ClockOff,
        // not Replayed. Nothing is recorded for it.
        if (qAbs(offset) > Window) {
            verdict = Verdict::ClockOff;
            return;
        }
        const qint64 step = now + offset;
        // Steps must strictly rise. With LAST_STEP 1000, codes of steps 999 and 1000 are refused
        // and 1001 is accepted; once 1001 is stored, the code of 1000 can no longer be used.
        if (step <= lastStep) {
            verdict = Verdict::Replayed;
            return;
        }
        odb::Statement update(store, sql("UPDATE %1 SET LAST_STEP = ?2 WHERE USER_ID = ?1"));
        update.bindAll({ userId, step });
        update.step();
        verdict = Verdict::Accepted;
    });
    return verdict;
}

bool Matches(const QByteArray &secret, const QString &code, const SecondFactorSettings &settings)
{
    int offset = 0;
    const qint64 now = Totp::StepOf(SecurityClock::now(), settings.period);
    // LAST_STEP plays no part here, so the same code can match repeatedly while it stays within
    // Window.
    return findOffset(secret, digitsOnly(code), settings, now, &offset) && qAbs(offset) <= Window;
}

} // namespace SecondFactor
