#include "store/unknownname.h"

#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QCryptographicHash>

namespace UnknownName {

namespace {

    const QChar Marker = QLatin1Char('?');
    constexpr int KeyDigits = 16;
    constexpr int ShownDigits = 8;
    // The name of the store secret the digests of earlier releases used.
    const char *const OldKeyName = "unknown-names";

    bool isHex(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    }

} // namespace

QString key()
{
    // Hashed only so that the key has the shape of the digests before it
    // (old events display alike) and fits the name fields; the workstation
    // is no secret.
    static const QString computed = [] {
        const QByteArray hash = QCryptographicHash::hash(
            "ostrel unknown name\n" + AuditTrail::workstation().toUtf8(), QCryptographicHash::Sha256);
        return Marker + QString::fromLatin1(hash.toHex().left(KeyDigits));
    }();
    return computed;
}

// The failed-attempt state keeps names cut to the users table's size, so a
// shorter run of digits after the marker is a key too.
bool isDigest(const QString &stored)
{
    if (stored.size() < 2 || stored.size() > KeyDigits + 1 || stored.at(0) != Marker)
        return false;
    for (int i = 1; i < stored.size(); ++i) {
        if (!isHex(stored.at(i)))
            return false;
    }
    return true;
}

QString display(const QString &stored)
{
    if (!isDigest(stored))
        return stored;
    return Catalog::text(40304) + QLatin1Char(' ') + stored.mid(1, ShownDigits);
}

void ForgetOldKey(odb::Store &store)
{
    const QString table = SecurityTables::secretsTable();
    if (!store.hasTable(table))
        return;
    // Asked first, so that a store without the key is never written to.
    odb::Statement find(store, QStringLiteral("SELECT 1 FROM %1 WHERE NAME = ?1").arg(table));
    find.bindAll({QLatin1String(OldKeyName)});
    if (!find.step())
        return;
    store.write([&] {
        odb::Statement del(store, QStringLiteral("DELETE FROM %1 WHERE NAME = ?1").arg(table));
        del.bindAll({QLatin1String(OldKeyName)});
        del.step();
    });
}

} // namespace UnknownName
