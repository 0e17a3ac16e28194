#ifndef OSTREL_STORE_SCRAMBLER_H
#define OSTREL_STORE_SCRAMBLER_H

#include <QByteArray>
#include <QString>

// The reversible transformation that every stored password goes through.
// Plain text is encoded as Windows-1252 bytes; scrambled text is carried in a
// QString with one character per byte (U+0000..U+00FF, 0 included), which is
// how the tables store it.
namespace Scrambler {

constexpr quint16 Seed = 0x5A3C;
constexpr quint16 Addend = 0x2B;

// Throws EScramble (an Exception) for a character without a Windows-1252 byte.
QString Scramble(const QString &plain);
QString Unscramble(const QString &scrambled);

// Whether typed is the plain password of the scrambled text stored. The
// comparison takes the same time wherever the two differ, so its time does
// not tell how much of a guess was right. Throws EScramble for a stored
// character above U+00FF.
bool Matches(const QString &stored, const QString &typed);

// The byte-level transformation itself.
QByteArray ScrambleBytes(const QByteArray &plain);
QByteArray UnscrambleBytes(const QByteArray &scrambled);

// Windows-1252 encoding. ToAnsi throws EScramble for a character without a
// byte; FromAnsi maps every byte (the five undefined ones to U+0081, U+008D,
// U+008F, U+0090 and U+009D), so FromAnsi(ToAnsi(x)) == x for every x that
// encodes and ToAnsi(FromAnsi(b)) == b for every b.
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);

// The carrier of scrambled text: one character per byte, U+0000..U+00FF.
// TextToBytes throws EScramble for a character above U+00FF.
QString BytesToText(const QByteArray &bytes);
QByteArray TextToBytes(const QString &text);

} // namespace Scrambler

#endif
