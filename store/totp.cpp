/*
 * Computes and compares one-time codes and converts their secrets to and from text. CodeAt() turns
 * a moment into a step with StepOf() and passes that step to Hotp() as the counter; KeyUri()
 * carries the secret through ToBase32(). The functions that call liboath go through
 * ensureLibrary() first and turn its error codes into exceptions, except FromBase32(), which
 * reports bad text through ok.
 */
#include "store/totp.h"

#include <QRandomGenerator>
#include <QUrl>
#include <oath.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace Totp {

namespace {

    // liboath must be initialised once per process before any call.
    void ensureLibrary()
    {
        // A function-local static is initialised once even when threads arrive together. The
        // status is kept, so after a failed start every later call throws too.
        static const int status = oath_init();
        if (status != OATH_OK)
            throw std::runtime_error("the one-time code library did not start");
    }

    // liboath allocates its output with malloc(), so it has to be released with free(), not
    // delete.
    struct FreeDeleter {
        void operator()(char *p) const { std::free(p); }
    };

} // namespace

QByteArray GenerateSecret()
{
    QByteArray secret(SecretBytes, Qt::Uninitialized);
    // 20 bytes are filled as 5 words of 4 bytes. SecretBytes must stay a multiple of 4, or the
    // last bytes would be left uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
        SecretBytes / int(sizeof(quint32)));
    return secret;
}

QString ToBase32(const QByteArray &secret)
{
    ensureLibrary();
    char *out = nullptr;
    size_t outLength = 0;
    if (oath_base32_encode(secret.constData(), size_t(secret.size()), &out, &outLength) != OATH_OK)
        throw std::runtime_error("the secret could not be encoded");
    std::unique_ptr<char, FreeDeleter> owned(out);
    QString text = QString::fromLatin1(out, int(outLength));
    // Padding depends on the length: 20 bytes give exactly 32 characters and no "=", while 16
    // bytes give 26 characters and six "=" to drop.
    while (text.endsWith(QLatin1Char('=')))
        text.chop(1);
    return text;
}

QByteArray FromBase32(const QString &text, bool *ok)
{
    ensureLibrary();
    *ok = false;
    QByteArray cleaned;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        if (c.unicode() > 0x7f)
            return {};
        cleaned.append(char(c.toUpper().unicode()));
    }
    if (cleaned.isEmpty())
        return {};
    // Puts back the padding that ToBase32() drops, up to a multiple of 8: 26 characters get six
    // "=".
    while (cleaned.size() % 8 != 0)
        cleaned.append('=');
    char *out = nullptr;
    size_t outLength = 0;
    if (oath_base32_decode(cleaned.constData(), size_t(cleaned.size()), &out, &outLength) != OATH_OK)
        return {};
    std::unique_ptr<char, FreeDeleter> owned(out);
    *ok = outLength > 0;
    return QByteArray(out, int(outLength));
}

QString Grouped(const QString &base32)
{
    QStringList groups;
    // The last group may be shorter, as mid() stops at the end of the text; 32 characters make 8
    // full groups.
    for (int i = 0; i < base32.size(); i += 4)
        groups.append(base32.mid(i, 4));
    return groups.join(QLatin1Char(' '));
}

QString Hotp(const QByteArray &secret, quint64 counter, int digits)
{
    ensureLibrary();
    if (digits < MinDigits || digits > MaxDigits)
        throw std::invalid_argument("a one-time code has 6 to 8 digits");
    // One char more than the longest code, for the terminating zero that fromLatin1() stops at.
    char code[MaxDigits + 1] = {};
    if (oath_hotp_generate(secret.constData(), size_t(secret.size()), counter, unsigned(digits),
            false, OATH_HOTP_DYNAMIC_TRUNCATION, code)
        != OATH_OK)
        throw std::runtime_error("the one-time code could not be computed");
    return QString::fromLatin1(code);
}

qint64 StepOf(const QDateTime &time, int period)
{
    Q_ASSERT(period > 0);
    const qint64 seconds = time.toMSecsSinceEpoch() / 1000;
    // With a period of 30, second 59 is in step 1 and second 60 starts step 2. Negative seconds
    // give -1, whatever the period.
    return seconds >= 0 ? seconds / period : -1;
}

QString CodeAt(const QByteArray &secret, const QDateTime &time, int digits, int period)
{
    return Hotp(secret, quint64(StepOf(time, period)), digits);
}

bool SameCode(const QString &a, const QString &b)
{
    // Every character of the longer text is looked at whatever the others
    // hold; a length difference makes them differ without a shortcut.
    const int length = qMax(a.size(), b.size());
    // Lengths that differ leave a bit set from the start: 6 against 8 gives 14, so the result is
    // false even if the extra characters were zero.
    uint difference = uint(a.size() ^ b.size());
    for (int i = 0; i < length; ++i) {
        const uint x = i < a.size() ? a.at(i).unicode() : 0u;
        const uint y = i < b.size() ? b.at(i).unicode() : 0u;
        difference |= x ^ y;
    }
    return difference == 0;
}

QString KeyUri(const QString &issuer, const QString &account, const QByteArray &secret,
    int digits, int period)
{
    // Encoding keeps a ":" or "&" inside a name from being read as a separator of the URI. The
    // base32 secret has just letters and digits and needs none.
    const QByteArray encodedIssuer = QUrl::toPercentEncoding(issuer);
    const QByteArray encodedAccount = QUrl::toPercentEncoding(account);
    const QByteArray uri = "otpauth://totp/" + encodedIssuer + ':' + encodedAccount
        + "?secret=" + ToBase32(secret).toLatin1() + "&issuer=" + encodedIssuer
        + "&algorithm=SHA1&digits=" + QByteArray::number(digits)
        + "&period=" + QByteArray::number(period);
    return QString::fromLatin1(uri);
}

} // namespace Totp
