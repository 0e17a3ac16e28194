#include "store/passwordhash.h"

#include "platform/exception.h"
#include "store/EScramble.h"
#include "store/scrambler.h"

#include <QRandomGenerator>

#include <crypt.h>

#include <cstring>
#include <memory>

namespace PasswordHash {

namespace {

    const char Prefix[] = "$2a$";
    constexpr int SaltBytes = 16;

    QByteArray phrase(const QString &plain)
    {
        const QByteArray bytes = Scrambler::ToAnsi(plain);
        // The library takes a C string: a NUL would end the password early,
        // so that everything after it would go unchecked.
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            throw EScramble(QStringLiteral("O texto tem um caractere nulo, na posição %1.").arg(nul + 1));
        return bytes;
    }

    // crypt_data is large (about 32 KB): kept off the stack.
    QByteArray cryptWith(const QByteArray &phrase, const QByteArray &setting)
    {
        auto data = std::make_unique<crypt_data>();
        std::memset(data.get(), 0, sizeof(crypt_data));
        const char *out = crypt_rn(phrase.constData(), setting.constData(), data.get(), int(sizeof(crypt_data)));
        QByteArray result = out ? QByteArray(out) : QByteArray();
        // The library keeps the password's key schedule in data: cleared
        // before it is freed.
        std::memset(data.get(), 0, sizeof(crypt_data));
        return result;
    }

    bool isBcryptChar(char16_t c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'/';
    }

} // namespace

QString Hash(const QString &plain, int cost)
{
    const QByteArray bytes = phrase(plain);
    const int rounds = qBound(MinCost, cost, MaxCost);
    quint32 random[SaltBytes / 4];
    QRandomGenerator::system()->fillRange(random);
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(Prefix, static_cast<unsigned long>(rounds),
            reinterpret_cast<const char *>(random), SaltBytes, setting, int(sizeof setting)))
        throw Exception(QStringLiteral("The password hash's salt could not be made."));
    const QByteArray hash = cryptWith(bytes, QByteArray(setting));
    if (hash.size() != HashSize || !hash.startsWith(Prefix))
        throw Exception(QStringLiteral("The password could not be hashed."));
    return QString::fromLatin1(hash);
}

bool IsReadable(const QString &stored)
{
    if (stored.size() != HashSize || !stored.startsWith(QLatin1String(Prefix)))
        return false;
    if (stored.at(6) != QLatin1Char('$') || !stored.at(4).isDigit() || !stored.at(5).isDigit())
        return false;
    const int cost = stored.mid(4, 2).toInt();
    if (cost < MinCost || cost > MaxCost)
        return false;
    for (int i = 7; i < stored.size(); ++i) {
        if (!isBcryptChar(stored.at(i).unicode()))
            return false;
    }
    return true;
}

bool Verify(const QString &stored, const QString &plain)
{
    if (!IsReadable(stored))
        return false;
    QByteArray bytes;
    try {
        bytes = phrase(plain);
    } catch (const EScramble &) {
        return false; // a character no stored password can hold
    }
    const QByteArray expected = stored.toLatin1();
    const QByteArray computed = cryptWith(bytes, expected);
    bytes.fill('\0');
    // Every byte is looked at; differences are gathered, never acted on,
    // until the end.
    quint32 difference = quint32(computed.size() ^ expected.size());
    for (int i = 0; i < expected.size(); ++i)
        difference |= quint32(quint8(expected.at(i)) ^ quint8(i < computed.size() ? computed.at(i) : 0));
    return difference == 0;
}

} // namespace PasswordHash
