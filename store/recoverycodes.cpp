/*
 * Makes sets of one-use codes and stores a salted hash for each, never the code itself. Generate
 * replaces an account's whole set in one write; Use hashes the typed text with each row's salt and
 * deletes the row that matches. Both go through normalised, so changing it can stop codes already
 * handed out from matching.
 */
#include "store/recoverycodes.h"

#include "platform/db/store.h"
#include "store/securitytables.h"
#include "store/totp.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace RecoveryCodes {

namespace {

    // No 0/o, 1/l/i: a code is read off paper and typed.
    const char Alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    // 23 letters and 8 digits, without the terminating zero: 31.
    constexpr int AlphabetSize = int(sizeof Alphabet) - 1;
    constexpr int HalfLength = 5;

    QString sql(const char *text) { return QString::fromLatin1(text).arg(SecurityTables::recoveryCodeTable()); }

    // Makes "AB3DE-FGH45" and "ab3de fgh45" the same text, "ab3defgh45".
    QString normalised(const QString &code)
    {
        QString out;
        for (const QChar c : code)
            if (!c.isSpace() && c != QLatin1Char('-'))
                out.append(c.toLower());
        return out;
    }

    // The salt goes in as its hex text, exactly as stored, not as the 16 bytes behind it.
    QString hashOf(const QString &salt, const QString &code)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(salt.toLatin1());
        hash.addData(normalised(code).toUtf8());
        return QString::fromLatin1(hash.result().toHex());
    }

    QString newCode()
    {
        QString code;
        QRandomGenerator *random = QRandomGenerator::system();
        for (int i = 0; i < 2 * HalfLength; ++i) {
            if (i == HalfLength)
                code.append(QLatin1Char('-'));
            code.append(QLatin1Char(Alphabet[random->bounded(AlphabetSize)]));
        }
        return code;
    }

    QString newSalt()
    {
        QByteArray salt(16, Qt::Uninitialized);
        // Four 32-bit numbers fill the 16 uninitialized bytes exactly; change both sizes together.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
        return QString::fromLatin1(salt.toHex());
    }

} // namespace

QStringList Generate(odb::Store &store, int userId)
{
    QStringList codes;
    while (codes.size() < Count) {
        const QString code = newCode();
        // A repeated code is drawn again, so the list ends with Count different ones.
        if (!codes.contains(code))
            codes.append(code);
    }
    store.write([&] {
        // Inside the write, so a failed insert also brings the earlier codes back.
        Clear(store, userId);
        odb::Statement insert(store, sql("INSERT INTO %1 (USER_ID, SALT, HASH) VALUES (?1, ?2, ?3)"));
        for (const QString &code : codes) {
            const QString salt = newSalt();
            insert.bindAll({ userId, salt, hashOf(salt, code) });
            insert.step();
        }
    });
    return codes;
}

bool Use(odb::Store &store, int userId, const QString &code)
{
    if (!store.hasTable(SecurityTables::recoveryCodeTable()))
        return false;
    bool used = false;
    store.write([&] {
        qint64 match = -1;
        {
            // The block ends this query before the DELETE below works on the same table.
            odb::Statement st(store, sql("SELECT rowid, SALT, HASH FROM %1 WHERE USER_ID = ?1"));
            st.bindAll({ userId });
            // Every row is hashed and compared, so the time does not tell
            // which code (if any) came close.
            while (st.step()) {
                const bool same = Totp::SameCode(hashOf(st.raw(1).toString(), code), st.raw(2).toString());
                // Keeps the first match only, so one use removes one row.
                if (same && match < 0)
                    match = st.int64(0);
            }
        }
        if (match < 0)
            return;
        odb::Statement remove(store, sql("DELETE FROM %1 WHERE rowid = ?1"));
        remove.bindAll({ match });
        remove.step();
        // Reports success only when a row was really deleted. Search and removal share one write,
        // so one stored code cannot be accepted twice.
        used = remove.changes() > 0;
    });
    return used;
}

int Remaining(odb::Store &store, int userId)
{
    if (!store.hasTable(SecurityTables::recoveryCodeTable()))
        return 0;
    odb::Statement st(store, sql("SELECT COUNT(*) FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
    return st.step() ? int(st.int64(0)) : 0;
}

void Clear(odb::Store &store, int userId)
{
    if (!store.hasTable(SecurityTables::recoveryCodeTable()))
        return;
    // Opens no write of its own; within Generate it belongs to the write already open.
    odb::Statement st(store, sql("DELETE FROM %1 WHERE USER_ID = ?1"));
    st.bindAll({ userId });
    st.step();
}

// One letter anywhere is enough; empty text or digits alone give false.
bool IsRecoveryCodeForm(const QString &typed)
{
    for (const QChar c : typed)
        if (c.isLetter())
            return true;
    return false;
}

} // namespace RecoveryCodes
