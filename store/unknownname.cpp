#include "store/unknownname.h"

#include "store/storesecret.h"
#include "texts/catalog.h"

#include <QMessageAuthenticationCode>

namespace UnknownName {

namespace {

    const QChar Marker = QLatin1Char('?');
    constexpr int DigestDigits = 16;
    constexpr int ShownDigits = 8;

    bool isHex(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    }

} // namespace

QString digest(odb::Store &store, const QString &typed)
{
    const QByteArray key = StoreSecret::key(store, QStringLiteral("unknown-names"));
    const QByteArray mac = QMessageAuthenticationCode::hash(typed.toUtf8(), key, QCryptographicHash::Sha256);
    return Marker + QString::fromLatin1(mac.toHex().left(DigestDigits));
}

// The failed-attempt state keeps names cut to the users table's size, so a
// shorter run of digits after the marker is a digest too.
bool isDigest(const QString &stored)
{
    if (stored.size() < 2 || stored.size() > DigestDigits + 1 || stored.at(0) != Marker)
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

} // namespace UnknownName
