/*
 * Pins down the reversible scrambling of passwords and the text conversions around it. Text first
 * becomes Windows-1252 bytes, the bytes are scrambled under a key that starts from Seed, and the
 * result is carried as text with one character per byte; Unscramble goes the other way. Known
 * answers hold the stored format in place, while other tests check properties such as kept length,
 * kept prefixes and kept zero bytes. Characters that have no byte raise EScramble instead of being
 * replaced.
 */
#include "store/EScramble.h"
#include "store/scrambler.h"

#include <gtest/gtest.h>

namespace {

// A plain text of n bytes that uses the whole byte range, different for
// every length.
QByteArray bytesOfLength(int n)
{
    QByteArray bytes(n, '\0');
    // 37 is odd, so no byte value repeats within the first 256 positions, and 11 is odd, so each
    // length from 1 to 255 starts with a different byte. For n = 20 the first byte is 20 * 11 + 5
    // = 225, or 0xE1.
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 37 + n * 11 + 5) & 0xFF);
    return bytes;
}

} // namespace

// Stored forms as existing stores hold them, written down once and never
// recomputed: a change of constants, of the key step or of the byte order
// breaks every store made before it, and this table says so.
TEST(ScramblerTest, KnownAnswersAreTheStoredFormat)
{
    // Checked apart from the table, so a changed constant is reported as such and not only as
    // wrong bytes.
    EXPECT_EQ(Scrambler::Seed, 0x5A3C);
    EXPECT_EQ(Scrambler::Addend, 0x2B);
    struct Case {
        const char *name;
        QByteArray plain;
        const char *storedHex;
    };
    // The first stored byte is the plain byte XOR the seed's high byte 0x5A: 'm' is 0x6D and gives
    // 0x37, and 'Z' is 0x5A itself and gives 0.
    const Case cases[] = {
        {"master", "master", "373b282f3e2e"},
        {"mixed case and digit", "Segredo1", "093f3d293e3f336d"},
        {"upper case", "SECRET", "091f19081e0f"},
        {"first byte scrambles to zero", "Zxy", "002223"},
        {"Windows-1252 letters", QByteArray::fromHex("e7e380209f"), "bdb8dc7dc2"},
        {"zero bytes", QByteArray(3, '\0'), "5a5a5b"},
        {"top bytes", QByteArray(4, '\xff'), "a5a4a4a3"},
        {"twenty bytes of the whole range", bytesOfLength(20),
         "bb5d700c29c6e2ba564e3319fca0846f55331ec5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stored = QByteArray::fromHex(c.storedHex);
        // Each direction is compared with the written-down bytes. A round trip alone would still
        // pass if both directions changed together.
        EXPECT_EQ(Scrambler::ScrambleBytes(c.plain).toHex(), stored.toHex());
        EXPECT_EQ(Scrambler::UnscrambleBytes(stored).toHex(), c.plain.toHex());
    }
    // The same through text, as a password reaches the store.
    EXPECT_EQ(Scrambler::TextToBytes(Scrambler::Scramble(QStringLiteral("master"))).toHex(),
              QByteArray("373b282f3e2e"));
}

TEST(ScramblerTest, EmptyTextStaysEmpty)
{
    EXPECT_TRUE(Scrambler::ScrambleBytes(QByteArray()).isEmpty());
    EXPECT_TRUE(Scrambler::UnscrambleBytes(QByteArray()).isEmpty());
    // QString compares a null and an empty text as equal, so these two lines accept either as the
    // result.
    EXPECT_EQ(Scrambler::Scramble(QString()), QString());
    EXPECT_EQ(Scrambler::Unscramble(QString()), QString());
}

TEST(ScramblerTest, EveryLengthRoundTripsWithTheSameLength)
{
    for (int n = 0; n <= 255; ++n) {
        SCOPED_TRACE(n);
        const QByteArray plain = bytesOfLength(n);
        const QByteArray scrambled = Scrambler::ScrambleBytes(plain);
        // The assertions end the test at the first failing length, which the trace names.
        ASSERT_EQ(scrambled.size(), n);
        ASSERT_EQ(Scrambler::UnscrambleBytes(scrambled), plain);

        // The same through text: every byte value is a character.
        const QString text = Scrambler::FromAnsi(plain);
        const QString scrambledText = Scrambler::Scramble(text);
        ASSERT_EQ(scrambledText.size(), n);
        ASSERT_EQ(Scrambler::Unscramble(scrambledText), text);
    }
}

TEST(ScramblerTest, FirstByteDependsOnlyOnFirstPlainByteAndSeed)
{
    for (int p = 0; p < 256; ++p) {
        QByteArray plain = bytesOfLength(12);
        plain[0] = static_cast<char>(p);
        // Plain char may be signed; without the cast a byte from 0x80 up would compare as a
        // negative number.
        const auto first = static_cast<quint8>(Scrambler::ScrambleBytes(plain).at(0));
        ASSERT_EQ(first, p ^ (Scrambler::Seed >> 8)) << p;
    }
}

TEST(ScramblerTest, ChangingTheLastByteChangesOnlyTheLastScrambledByte)
{
    const QByteArray plain = bytesOfLength(20);
    QByteArray changed = plain;
    // XOR with a nonzero value is sure to change the byte: here 0xA0 becomes 0xE1.
    changed[19] = static_cast<char>(plain.at(19) ^ 0x41);
    const QByteArray a = Scrambler::ScrambleBytes(plain);
    const QByteArray b = Scrambler::ScrambleBytes(changed);
    // The first 19 bytes agree because a plain byte has no influence on the bytes before it.
    EXPECT_EQ(a.left(19), b.left(19));
    EXPECT_NE(a.at(19), b.at(19));
    // A prefix scrambles to a prefix: the key walks the same sequence.
    EXPECT_EQ(Scrambler::ScrambleBytes(plain.left(7)), a.left(7));
}

TEST(ScramblerTest, SameTextSameResultAndCaseCounts)
{
    // There is no salt: equal passwords have equal scrambled forms.
    EXPECT_EQ(Scrambler::Scramble(QStringLiteral("Segredo1")),
        Scrambler::Scramble(QStringLiteral("Segredo1")));
    EXPECT_NE(Scrambler::Scramble(QStringLiteral("Segredo1")),
        Scrambler::Scramble(QStringLiteral("segredo1")));
    EXPECT_NE(
        Scrambler::Scramble(QStringLiteral("ABC")), Scrambler::Scramble(QStringLiteral("abc")));
}

TEST(ScramblerTest, ZeroBytesAreKept)
{
    // The first plain byte equal to the seed's high byte scrambles to 0.
    const QString plain = QString(QChar(char16_t(Scrambler::Seed >> 8))) + QStringLiteral("xy");
    const QString scrambled = Scrambler::Scramble(plain);
    // The text is "Zxy". A size of 3 shows that the leading zero is kept as data and does not end
    // the string.
    ASSERT_EQ(scrambled.size(), 3);
    EXPECT_EQ(scrambled.at(0).unicode(), 0);
    EXPECT_EQ(Scrambler::Unscramble(scrambled), plain);
    EXPECT_EQ(Scrambler::TextToBytes(scrambled).size(), 3);
}

TEST(ScramblerTest, MatchesOnlyTheWholePassword)
{
    struct Case {
        const char *name;
        QString stored; // plain; stored scrambled
        QString typed;
        bool matches;
    };
    // This is "Zed1", whose scrambled form starts with U+0000.
    const QString zero = QString(QChar(char16_t(Scrambler::Seed >> 8))) + QStringLiteral("ed1");
    // The two zero cases guard against a comparison that stops at U+0000. It would take the 0-led
    // stored form for an empty text, and "abc" followed by U+0000 for "abc".
    const Case cases[] = {
        { "same", QStringLiteral("Segredo1"), QStringLiteral("Segredo1"), true },
        { "scrambled form starting with 0", zero, zero, true },
        { "empty typed for a 0-led password", zero, QString(), false },
        { "prefix", QStringLiteral("Segredo1"), QStringLiteral("Segredo"), false },
        { "longer", QStringLiteral("Segredo"), QStringLiteral("Segredo1"), false },
        { "last character differs", QStringLiteral("Segredo1"), QStringLiteral("Segredo2"), false },
        { "case", QStringLiteral("abc"), QStringLiteral("ABC"), false },
        { "typed ends in U+0000", QStringLiteral("abc"), QStringLiteral("abc") + QChar(0), false },
        { "both empty", QString(), QString(), true },
        { "euro sign", QStringLiteral("p€"), QStringLiteral("p€"), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scrambler::Matches(Scrambler::Scramble(c.stored), c.typed), c.matches);
    }
}

TEST(ScramblerTest, ScrambledTextCarriesOneCharacterPerByte)
{
    const QString scrambled = Scrambler::Scramble(QStringLiteral("áé€"));
    const QByteArray bytes = Scrambler::ScrambleBytes(QByteArray("\xE1\xE9\x80"));
    ASSERT_EQ(scrambled.size(), bytes.size());
    // Each character's code is the byte value itself, not its Windows-1252 meaning: a scrambled
    // byte 0x80 is carried as U+0080, not as the euro sign. This is where BytesToText differs from
    // FromAnsi.
    for (int i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(scrambled.at(i).unicode(), static_cast<quint8>(bytes.at(i))) << i;
    EXPECT_EQ(Scrambler::BytesToText(bytes), scrambled);
}

// One character and its Windows-1252 byte. The byte is an int because 0x80 and above would not fit
// a signed char in a braced initializer.
struct AnsiCase {
    const char *name;
    char16_t character;
    int byte;
};

TEST(ScramblerTest, Windows1252Mapping)
{
    // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined. They map to the control
    // character of the same code, so that each of the 256 byte values has a character and can be
    // read back.
    const AnsiCase cases[] = {
        { "ascii letter", u'A', 0x41 },
        { "nul", 0x0000, 0x00 },
        { "euro", 0x20AC, 0x80 },
        { "undefined 0x81", 0x0081, 0x81 },
        { "single low quote", 0x201A, 0x82 },
        { "ellipsis", 0x2026, 0x85 },
        { "undefined 0x8D", 0x008D, 0x8D },
        { "S caron", 0x0160, 0x8A },
        { "undefined 0x8F", 0x008F, 0x8F },
        { "undefined 0x90", 0x0090, 0x90 },
        { "left double quote", 0x201C, 0x93 },
        { "em dash", 0x2014, 0x97 },
        { "trade mark", 0x2122, 0x99 },
        { "undefined 0x9D", 0x009D, 0x9D },
        { "Y diaeresis", 0x0178, 0x9F },
        { "no-break space", 0x00A0, 0xA0 },
        { "c cedilla", 0x00E7, 0xE7 },
        { "a tilde", 0x00E3, 0xE3 },
        { "y diaeresis", 0x00FF, 0xFF },
    };
    for (const AnsiCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text(QChar(c.character));
        ASSERT_EQ(Scrambler::ToAnsi(text), QByteArray(1, static_cast<char>(c.byte)));
        EXPECT_EQ(Scrambler::FromAnsi(QByteArray(1, static_cast<char>(c.byte))), text);
    }
}

TEST(ScramblerTest, EveryByteRoundTripsThroughText)
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = Scrambler::FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    // Getting all 256 values back also proves that no two bytes share a character.
    EXPECT_EQ(Scrambler::ToAnsi(text), all);
}

TEST(ScramblerTest, CharacterWithoutAnsiByteIsRefusedNotReplaced)
{
    struct Refused {
        const char *name;
        QString text;
    };
    // U+0080 and U+009F are refused although U+0081 is accepted: bytes 0x80 and 0x9F already
    // belong to the euro sign and to Y diaeresis, and a second character for them could not be
    // read back. The emoji is two UTF-16 units, neither of which has a byte.
    const Refused cases[] = {
        { "C1 control whose byte is the euro", QStringLiteral("ab") + QChar(char16_t(0x0080)) },
        { "C1 control 0x9F", QString(QChar(char16_t(0x009F))) },
        { "Latin Extended-A", QString(QChar(char16_t(0x0101))) },
        { "CJK", QStringLiteral("senha\u4E2D") },
        { "emoji (surrogate pair)", QString::fromUtf8("x\xF0\x9F\x94\x91") },
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Scrambler::Scramble(c.text);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "not refused";
        } catch (const EScramble &error) {
            // The message names the problem, never the text (a password).
            EXPECT_TRUE(error.message().contains(QStringLiteral("Windows-1252")));
            EXPECT_FALSE(error.message().contains(c.text));
        }
    }
}

TEST(ScramblerTest, ScrambledTextAboveByteRangeIsRefused)
{
    // U+0100 is the first code above a byte's largest value, 0xFF.
    EXPECT_THROW(Scrambler::Unscramble(QString(QChar(char16_t(0x0100)))), EScramble);
    // The euro sign has a Windows-1252 byte, yet it is refused here because scrambled text holds
    // raw byte values and its code is 0x20AC.
    EXPECT_THROW(Scrambler::TextToBytes(QStringLiteral("a\u20AC")), EScramble);
}
