/*
 * Replaces each password by a random reference and keeps its hash in a separate table under that
 * reference. A new password goes through Prepare, which hashes, and Keep, which inserts the row;
 * SetPassword also writes the reference to the account and drops the replaced hash. Check and
 * InHistory find hashes through references and verify the typed text against them. Convert brings
 * the old scrambled values of users and history to this form, then sets a site setting that makes
 * later calls return at once.
 */
#include "store/passwordvault.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/exception.h"
#include "store/audittrail.h"
#include "store/passwordhash.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "store/sitesettings.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QVector>

namespace PasswordVault {

namespace {

    // "~H~" cannot begin a scrambled password of a site that converts:
    // conversion looks only at stores without the mark, and a reference is
    // recognised by its marker, its length and its alphabet together.
    const QString Marker = QStringLiteral("~H~");
    const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Less one for the terminating zero: 62 characters, so bounded() picks an index from 0 to 61.
    constexpr int AlphabetSize = int(sizeof Alphabet) - 1;

    QString sql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::passwordHashTable());
    }

    // The marker counts towards PasswordRefSize, so the random part is that much shorter.
    // IsReference tests for this exact length and alphabet; change them together.
    QString newReference()
    {
        QString ref = Marker;
        QRandomGenerator *random = QRandomGenerator::system();
        while (ref.size() < SecurityTables::PasswordRefSize)
            ref += QLatin1Char(Alphabet[random->bounded(AlphabetSize)]);
        return ref;
    }

    QString now() { return SecurityClock::toText(SecurityClock::now()); }

    void insertHash(odb::Store &store, const QString &ref, int userId, const QString &hash)
    {
        odb::Statement ins(store, sql("INSERT INTO %1 (PWD_REF, USER_ID, HASH, SET_AT) VALUES (?1, ?2, ?3, ?4)"));
        ins.bindAll({ ref, userId, hash, now() });
        ins.step();
    }

    // A row still to be converted. It is addressed by rowid because an account can have several
    // history rows, which USER_ID would not tell apart.
    struct Pending {
        qint64 rowid;
        int userId;
        QString stored;
    };

    // Returns a finished list, so that convertTable does not update the table while it is still
    // being scanned.
    QVector<Pending> unconverted(odb::Store &store, const char *table)
    {
        QVector<Pending> rows;
        odb::Statement st(store, QStringLiteral("SELECT rowid, USER_ID, USER_PWD FROM %1").arg(QLatin1String(table)));
        while (st.step()) {
            const QString stored = st.isNull(2) ? QString() : st.raw(2).toString();
            if (!IsReference(stored))
                rows.append({ st.int64(0), int(st.int64(1)), stored });
        }
        return rows;
    }

    // The old form's plain text, hashed under a new reference; a value that
    // does not unscramble (a damaged row) gets a reference without a hash.
    QString converted(odb::Store &store, const Pending &row, int cost)
    {
        QString plain;
        try {
            plain = Scrambler::Unscramble(row.stored);
        } catch (const Exception &) {
            return UnusableReference();
        }
        QString hash;
        try {
            hash = PasswordHash::Hash(plain, cost);
        } catch (const Exception &) {
            // From the unscrambling on, the plain text is overwritten with blanks on both ways
            // out, refused or hashed.
            plain.fill(QLatin1Char(' '));
            return UnusableReference();
        }
        plain.fill(QLatin1Char(' '));
        const QString ref = newReference();
        // Outside the try blocks on purpose: a failed insert is raised and ends the conversion,
        // instead of turning a good password into an unusable one.
        insertHash(store, ref, row.userId, hash);
        return ref;
    }

    int convertTable(odb::Store &store, const char *table, int cost)
    {
        const QVector<Pending> rows = unconverted(store, table);
        odb::Statement upd(store, QStringLiteral("UPDATE %1 SET USER_PWD = ?1 WHERE rowid = ?2").arg(QLatin1String(table)));
        for (const Pending &row : rows) {
            upd.bindAll({ converted(store, row, cost), row.rowid });
            upd.step();
        }
        // Includes the rows that were given an unusable reference.
        return rows.size();
    }

} // namespace

int Cost(odb::Store &store)
{
    bool ok = false;
    const int cost = SiteSettings::Number(store, CostSetting(), PasswordHash::DefaultCost, &ok);
    // A number out of range is not brought to the nearest limit; it gives the default, like a
    // missing one.
    return ok && cost >= PasswordHash::MinCost && cost <= PasswordHash::MaxCost ? cost
                                                                                : PasswordHash::DefaultCost;
}

// Judges the form alone, without a look in the table: an unusable reference passes too.
bool IsReference(const QString &stored)
{
    if (stored.size() != SecurityTables::PasswordRefSize || !stored.startsWith(Marker))
        return false;
    for (int i = Marker.size(); i < stored.size(); ++i) {
        const char16_t c = stored.at(i).unicode();
        // Plain ASCII ranges, matching Alphabet; a Unicode letter test would also accept accented
        // letters.
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

QString UnusableReference() { return newReference(); }

Prepared Prepare(odb::Store &store, const QString &plain)
{
    return { newReference(), PasswordHash::Hash(plain, Cost(store)) };
}

QString Keep(odb::Store &store, int userId, const Prepared &password)
{
    store.write([&] { insertHash(store, password.reference, userId, password.hash); });
    return password.reference;
}

QString Keep(odb::Store &store, int userId, const QString &plain)
{
    // Hashed before the write lock is taken: the slow part holds no one up.
    return Keep(store, userId, Prepare(store, plain));
}

void SetPassword(odb::Table &users, const QString &plain)
{
    odb::Store &store = users.database()->store();
    // Hashed before the write begins, so a refused password changes nothing and the lock is not
    // held during the slow part.
    const Prepared password = Prepare(store, plain);
    odb::Field *pwd = users.fieldByName(QStringLiteral("USER_PWD"));
    const int userId = users.fieldByName(QStringLiteral("USER_ID"))->asInteger();
    store.write([&] {
        // Read before the field is overwritten, since Discard needs the old value at the end.
        const QString replaced = pwd->asString();
        users.edit();
        try {
            pwd->setAsString(password.reference);
            users.post();
        } catch (...) {
            // Takes the table out of edit mode before the error goes on to end the write.
            users.cancel();
            throw;
        }
        Keep(store, userId, password);
        // If the field still held a scrambled password, Discard sees that it is no reference and
        // does nothing.
        Discard(store, replaced);
    });
}

Outcome Check(odb::Store &store, const QString &reference, const QString &plain)
{
    QString hash;
    // Kept apart from hash, so that a row with a NULL hash goes on to the readability test and is
    // not taken for a missing row.
    bool found = false;
    {
        odb::Statement st(store, sql("SELECT HASH FROM %1 WHERE PWD_REF = ?1"));
        st.bindAll({ reference });
        if (st.step()) {
            found = true;
            hash = st.isNull(0) ? QString() : st.raw(0).toString();
        }
    }
    if (!found) {
        // The same work as a kept password, so that an unusable one takes
        // as long to refuse.
        static QString dummies[PasswordHash::MaxCost + 1];
        // One dummy hash per cost, made at first use. The cost serves as the index, hence the
        // MaxCost + 1 entries.
        QString &dummy = dummies[Cost(store)];
        if (dummy.isEmpty())
            dummy = PasswordHash::Hash(QStringLiteral("unusable"), Cost(store));
        PasswordHash::Verify(dummy, plain);
        return Outcome::NoMatch;
    }
    // Tested before Verify, so that a damaged row is reported as such and not as a wrong password.
    if (!PasswordHash::IsReadable(hash))
        return Outcome::Unreadable;
    return PasswordHash::Verify(hash, plain) ? Outcome::Match : Outcome::NoMatch;
}

bool InHistory(odb::Store &store, int userId, const QString &plain)
{
    QStringList hashes;
    {
        // The join leaves out history rows whose reference has no hash, so they cannot match.
        odb::Statement st(store, sql("SELECT p.HASH FROM history h JOIN %1 p ON p.PWD_REF = h.USER_PWD"
                                     " WHERE h.USER_ID = ?1"));
        st.bindAll({ userId });
        while (st.step())
            hashes << (st.isNull(0) ? QString() : st.raw(0).toString());
    }
    bool found = false;
    // Verify stands left of the || so that it runs for each hash; the other way round, the loop
    // would skip the work after the first match.
    for (const QString &hash : hashes)
        found = PasswordHash::Verify(hash, plain) || found;
    return found;
}

void Discard(odb::Store &store, const QString &reference)
{
    if (!IsReference(reference))
        return;
    store.write([&] {
        // Both places use ?1, so the reference is bound once. Testing the history within the
        // DELETE leaves no gap between the look and the removal.
        odb::Statement del(store, sql("DELETE FROM %1 WHERE PWD_REF = ?1"
                                      " AND NOT EXISTS (SELECT 1 FROM history WHERE USER_PWD = ?1)"));
        del.bindAll({ reference });
        del.step();
    });
}

// Unlike Discard, this ignores the history: references left in its rows then lead to no hash.
void Forget(odb::Store &store, int userId)
{
    if (!store.hasTable(SecurityTables::passwordHashTable()))
        return;
    store.write([&] {
        odb::Statement del(store, sql("DELETE FROM %1 WHERE USER_ID = ?1"));
        del.bindAll({ userId });
        del.step();
    });
}

bool IsConverted(odb::Store &store)
{
    return SiteSettings::Value(store, FormSetting()) == ConvertedForm();
}

int Convert(odb::Store &store)
{
    if (IsConverted(store))
        return 0;
    int count = 0;
    store.write([&] {
        // Read again under the write lock: another workstation may have
        // converted the store meanwhile.
        if (IsConverted(store))
            return;
        // Read once, so the whole conversion uses one cost.
        const int cost = Cost(store);
        count = convertTable(store, "users", cost) + convertTable(store, "history", cost);
        // Set in the same write, after both tables: a failure in either leaves the store unmarked.
        SiteSettings::SetValue(store, FormSetting(), ConvertedForm());
        if (count > 0)
            AuditTrail::Record(store, AuditTrail::Kind::PasswordsConverted,
                QStringLiteral("%1 passwords converted").arg(count));
    });
    return count;
}

} // namespace PasswordVault
