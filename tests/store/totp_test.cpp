// One-time codes: the published known answers, base32 and the key URI.
#include "store/totp.h"

#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// The 64-bit parameter matters: the largest time used below, 20000000000 s, does not fit in 32
// bits.
QDateTime utc(qint64 seconds) { return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC); }

// The key is these 20 ASCII bytes as they stand, not a base32 text.
const QByteArray kRfcSecret = "12345678901234567890";

// HOTP computed here from first principles with Qt's HMAC, to check the
// library's codes and the key URI without using the code under test.
QString independentHotp(const QByteArray &key, quint64 counter, int digits)
{
    QByteArray message(8, 0);
    // Writes the counter as eight bytes, most significant first, as HOTP requires. 99999 is
    // 0x1869F, so its message ends in 01 86 9F.
    for (int i = 7; i >= 0; --i, counter >>= 8)
        message[i] = char(counter & 0xff);
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    // The low four bits of the last of the 20 MAC bytes give 0 to 15, so the four bytes read from
    // there end at index 18 at the latest.
    const int offset = mac.at(19) & 0x0f;
    // The mask drops the top bit, which leaves a 31-bit number, and the uchar casts keep high
    // bytes from being sign-extended.
    const quint32 binary = (quint32(uchar(mac.at(offset)) & 0x7f) << 24)
        | (quint32(uchar(mac.at(offset + 1))) << 16) | (quint32(uchar(mac.at(offset + 2))) << 8)
        | quint32(uchar(mac.at(offset + 3)));
    quint32 modulo = 1;
    for (int i = 0; i < digits; ++i)
        modulo *= 10;
    // Padded with zeros on the left, since a code may begin with 0 and must keep its full length.
    return QStringLiteral("%1").arg(binary % modulo, digits, 10, QLatin1Char('0'));
}

QByteArray independentBase32(const QString &text)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const int value = alphabet.indexOf(c);
        // Padding, blanks and lower case are refused too; the empty result then fails the
        // comparison with the secret.
        if (value < 0)
            return {};
        // At most 7 bits wait here, so 12 are in use after adding 5, and older ones may fall off
        // the top. "MZ" is 01100 11001: the first eight bits give 0x66, 'f', and two stay behind.
        // Bits left at the end are dropped.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

} // namespace

// RFC 4226, Appendix D: the ten HOTP values of the test secret.
TEST(TotpTest, HotpKnownAnswers)
{
    const char *expected[] = { "755224", "287082", "359152", "969429", "338314", "254676",
        "287922", "162583", "399871", "520489" };
    for (quint64 counter = 0; counter < 10; ++counter)
        EXPECT_EQ(Totp::Hotp(kRfcSecret, counter, 6), QLatin1String(expected[counter])) << counter;
}

// RFC 6238, Appendix B: the SHA-1 rows (eight digits, 30 s steps).
TEST(TotpTest, TotpKnownAnswersSha1)
{
    struct Case {
        qint64 time;
        const char *code;
    };
    // 59 s is step 1, so its code ends in 287082, the six-digit HOTP value for counter 1. The
    // times 1111111109 and 1111111111 lie on either side of a step boundary, and 07081804 checks
    // that a leading zero is kept.
    const Case cases[] = { { 59, "94287082" }, { 1111111109, "07081804" }, { 1111111111, "14050471" },
        { 1234567890, "89005924" }, { 2000000000, "69279037" }, { 20000000000, "65353130" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(Totp::CodeAt(kRfcSecret, utc(c.time), 8, 30), QLatin1String(c.code));
    }
}

TEST(TotpTest, StepBoundaries)
{
    EXPECT_EQ(Totp::StepOf(utc(0), 30), 0);
    EXPECT_EQ(Totp::StepOf(utc(29), 30), 0);
    EXPECT_EQ(Totp::StepOf(utc(30), 30), 1);
    // 59.999 s still belongs to step 1: the time is cut down, not rounded.
    EXPECT_EQ(Totp::StepOf(QDateTime::fromMSecsSinceEpoch(59999, Qt::UTC), 30), 1);
    EXPECT_EQ(Totp::StepOf(utc(60), 60), 1);
    EXPECT_EQ(Totp::CodeAt(kRfcSecret, utc(89), 6, 30), Totp::Hotp(kRfcSecret, 2, 6));
    EXPECT_EQ(Totp::CodeAt(kRfcSecret, utc(90), 6, 30), Totp::Hotp(kRfcSecret, 3, 6));
}

TEST(TotpTest, DigitsOutsideSixToEightAreRefused)
{
    EXPECT_THROW(Totp::Hotp(kRfcSecret, 0, 5), std::invalid_argument);
    EXPECT_THROW(Totp::Hotp(kRfcSecret, 0, 9), std::invalid_argument);
    EXPECT_EQ(Totp::Hotp(kRfcSecret, 0, 7).size(), 7);
}

TEST(TotpTest, Base32RoundTripAndTolerantReading)
{
    bool ok = false;
    // 48 bits need ten characters of five bits, the last one filled up; no '=' padding is written.
    EXPECT_EQ(Totp::ToBase32("foobar"), QStringLiteral("MZXW6YTBOI"));
    EXPECT_EQ(Totp::FromBase32(QStringLiteral("MZXW6YTBOI"), &ok), QByteArray("foobar"));
    EXPECT_TRUE(ok);
    // Lower case, blanks and hyphens are tolerated, as a person may type a key in groups.
    EXPECT_EQ(Totp::FromBase32(QStringLiteral("mzxw 6ytb-oi"), &ok), QByteArray("foobar"));
    EXPECT_TRUE(ok);
    // ok is still true from the read before, so the first case also proves that a failure resets
    // it. '1' and a misplaced '=' are refused, not skipped as a blank is.
    for (const char *bad : { "", "   ", "MZXW1YTB", "MZXWÇYTB", "MZ=W6YTB" }) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(Totp::FromBase32(QString::fromUtf8(bad), &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
    const QByteArray secret = Totp::GenerateSecret();
    EXPECT_EQ(Totp::FromBase32(Totp::ToBase32(secret), &ok), secret);
    EXPECT_EQ(Totp::Grouped(QStringLiteral("ABCDEFGHIJ")), QStringLiteral("ABCD EFGH IJ"));
}

TEST(TotpTest, SecretsAre160RandomBits)
{
    const QByteArray a = Totp::GenerateSecret();
    const QByteArray b = Totp::GenerateSecret();
    EXPECT_EQ(a.size(), 20);
    EXPECT_NE(a, b);
    // 160 bits divide evenly into 32 characters of five bits.
    EXPECT_EQ(Totp::ToBase32(a).size(), 32);
}

TEST(TotpTest, SameCodeComparesWholeTexts)
{
    EXPECT_TRUE(Totp::SameCode(QStringLiteral("123456"), QStringLiteral("123456")));
    EXPECT_FALSE(Totp::SameCode(QStringLiteral("123456"), QStringLiteral("123457")));
    EXPECT_FALSE(Totp::SameCode(QStringLiteral("123456"), QStringLiteral("12345")));
    EXPECT_FALSE(Totp::SameCode(QStringLiteral("123456"), QStringLiteral("1234560")));
    EXPECT_FALSE(Totp::SameCode(QString(), QStringLiteral("0")));
    EXPECT_TRUE(Totp::SameCode(QString(), QString()));
}

// What an authenticator app reads from the QR code gives the codes the
// login expects, computed here without the code under test.
TEST(TotpTest, KeyUriRoundTrip)
{
    const QByteArray secret = Totp::GenerateSecret();
    const QString text = Totp::KeyUri(QStringLiteral("Loja & Cia"), QStringLiteral("ana:b"), secret, 8, 60);
    const QUrl uri(text);
    ASSERT_TRUE(uri.isValid());
    EXPECT_EQ(uri.scheme(), QStringLiteral("otpauth"));
    EXPECT_EQ(uri.host(), QStringLiteral("totp"));
    EXPECT_EQ(uri.path(QUrl::FullyDecoded), QStringLiteral("/Loja & Cia:ana:b"));
    // The decoded path shows both colons alike. Only the raw text tells the plain separator after
    // the issuer from the account's own colon, escaped as %3A.
    EXPECT_TRUE(text.contains(QLatin1String("/Loja%20%26%20Cia:ana%3Ab?")));
    const QUrlQuery query(uri);
    // An unescaped '&' in the issuer would end the value after "Loja ".
    EXPECT_EQ(query.queryItemValue(QStringLiteral("issuer"), QUrl::FullyDecoded), QStringLiteral("Loja & Cia"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("digits")), QStringLiteral("8"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("period")), QStringLiteral("60"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("algorithm")), QStringLiteral("SHA1"));
    const QByteArray key = independentBase32(query.queryItemValue(QStringLiteral("secret")));
    ASSERT_EQ(key, secret);
    const QDateTime at = utc(1750000000);
    // 1750000000 / 60 is cut down to step 29166666, 40 seconds into that step.
    EXPECT_EQ(Totp::CodeAt(secret, at, 8, 60), independentHotp(key, 1750000000 / 60, 8));
    for (quint64 counter : { 0ull, 1ull, 99999ull })
        EXPECT_EQ(Totp::Hotp(secret, counter, 6), independentHotp(key, counter, 6));
}
