#ifndef OSTREL_STORE_TOTP_H
#define OSTREL_STORE_TOTP_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Time-based one-time codes: the HMAC-SHA-1 codes of counters (HOTP), the
// counter of a moment (its time step), the shared secret in base32 and the
// key URI that authenticator apps read from a QR code.
//
// The HMAC, the dynamic truncation and base32 come from the OATH Toolkit's
// liboath: it implements exactly these algorithms, is checked against
// their published test vectors and is packaged by Debian. Qt offers the
// HMAC alone, which would leave the truncation and base32 to be written
// here.
namespace Totp {

// Bytes of a new secret: 160 bits, the HMAC-SHA-1 key size.
constexpr int SecretBytes = 20;
constexpr int MinDigits = 6;
constexpr int MaxDigits = 8;

// A new secret from the system's random source.
QByteArray GenerateSecret();

// The secret in base32 (RFC 4648 alphabet, no padding).
QString ToBase32(const QByteArray &secret);
// The secret of a base32 text; blanks and hyphens are ignored and letters
// may be lower case. Sets *ok to false (and returns empty) for anything
// else.
QByteArray FromBase32(const QString &text, bool *ok);
// The base32 text in groups of four, for typing it by hand.
QString Grouped(const QString &base32);

// The code of counter, digits long (MinDigits..MaxDigits), with leading
// zeros.
QString Hotp(const QByteArray &secret, quint64 counter, int digits);
// The time step of time: whole periods (seconds) since the epoch.
qint64 StepOf(const QDateTime &time, int period);
// The code of the step of time.
QString CodeAt(const QByteArray &secret, const QDateTime &time, int digits, int period);

// Whether two codes are equal, in a time that does not depend on where
// they differ.
bool SameCode(const QString &a, const QString &b);

// The key URI: otpauth://totp/ISSUER:ACCOUNT?secret=...&issuer=...&
// algorithm=SHA1&digits=...&period=..., issuer and account percent-encoded.
QString KeyUri(const QString &issuer, const QString &account, const QByteArray &secret,
    int digits, int period);

} // namespace Totp

#endif
