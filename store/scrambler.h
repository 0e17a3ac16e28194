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

// The byte-level transformation itself.
QByteArray ScrambleBytes(const QByteArray &plain);
QByteArray UnscrambleBytes(const QByteArray &scrambled);

} // namespace Scrambler

#endif
