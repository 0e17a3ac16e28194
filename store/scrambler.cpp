#include "store/scrambler.h"

#include "store/EScramble.h"

namespace Scrambler {

namespace {

    // Characters of the Windows-1252 bytes 0x80..0x9F. The five bytes that
    // Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
    // control character of the same value, so every byte value round-trips.
    // clang-format off
    constexpr char16_t HighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // clang-format on

    // Returns the byte of one character, or -1 when Windows-1252 has none.
    int ansiByte(char16_t c)
    {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return c;
        for (int i = 0; i < 32; ++i) {
            if (HighControls[i] == c)
                return 0x80 + i;
        }
        return -1;
    }

    QString positionText(int index) { return QString::number(index + 1); }

    // One step of the running key. Both directions advance the key by the
    // scrambled byte, which is what makes them walk the same key sequence.
    inline quint16 advance(quint16 key, quint8 scrambledByte)
    {
        return static_cast<quint16>(key + scrambledByte + Addend);
    }

    inline quint8 highByte(quint16 key) { return static_cast<quint8>(key >> 8); }

} // namespace

QByteArray ToAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const int byte = ansiByte(text.at(i).unicode());
        if (byte < 0) {
            throw EScramble(QStringLiteral("O texto tem um caractere que não existe no código "
                                           "Windows-1252 (ANSI), na posição %1.")
                                .arg(positionText(i)));
        }
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

QString FromAnsi(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<quint8>(ch);
        text.append(QChar(
            byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : static_cast<char16_t>(byte)));
    }
    return text;
}

QByteArray ScrambleBytes(const QByteArray &plain)
{
    QByteArray result(plain.size(), '\0');
    quint16 key = Seed;
    for (int i = 0; i < plain.size(); ++i) {
        const auto s = static_cast<quint8>(static_cast<quint8>(plain.at(i)) ^ highByte(key));
        result[i] = static_cast<char>(s);
        key = advance(key, s);
    }
    return result;
}

QByteArray UnscrambleBytes(const QByteArray &scrambled)
{
    QByteArray result(scrambled.size(), '\0');
    quint16 key = Seed;
    for (int i = 0; i < scrambled.size(); ++i) {
        const auto s = static_cast<quint8>(scrambled.at(i));
        result[i] = static_cast<char>(s ^ highByte(key));
        key = advance(key, s);
    }
    return result;
}

QString BytesToText(const QByteArray &bytes)
{
    // Built character by character: QString::fromLatin1 of a QByteArray stops
    // at the first 0 byte in Qt 5, and scrambled text may hold 0.
    QString text(bytes.size(), QChar(0));
    for (int i = 0; i < bytes.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(static_cast<quint8>(bytes.at(i))));
    return text;
}

QByteArray TextToBytes(const QString &text)
{
    QByteArray bytes(text.size(), '\0');
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 0xFF) {
            throw EScramble(QStringLiteral("Texto cifrado inválido: caractere acima de U+00FF "
                                           "na posição %1.")
                                .arg(positionText(i)));
        }
        bytes[i] = static_cast<char>(c);
    }
    return bytes;
}

QString Scramble(const QString &plain) { return BytesToText(ScrambleBytes(ToAnsi(plain))); }

QString Unscramble(const QString &scrambled)
{
    return FromAnsi(UnscrambleBytes(TextToBytes(scrambled)));
}

bool Matches(const QString &stored, const QString &typed)
{
    const QString plain = Unscramble(stored);
    // Every character of the longer text is looked at; differences are
    // gathered, never acted on, until the end.
    const int length = qMax(plain.size(), typed.size());
    quint32 difference = quint32(plain.size() ^ typed.size());
    for (int i = 0; i < length; ++i) {
        const char16_t a = i < plain.size() ? plain.at(i).unicode() : 0;
        const char16_t b = i < typed.size() ? typed.at(i).unicode() : 0;
        difference |= quint32(a ^ b);
    }
    return difference == 0;
}

} // namespace Scrambler
