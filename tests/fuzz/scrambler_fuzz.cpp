// libFuzzer target: the scrambler keeps every byte and every character it
// accepts, refuses the rest with EScramble, and never crashes.
#include "store/EScramble.h"
#include "store/scrambler.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    // Bytes: scrambling keeps the length and is undone exactly.
    const QByteArray scrambled = Scrambler::ScrambleBytes(bytes);
    if (scrambled.size() != bytes.size() || Scrambler::UnscrambleBytes(scrambled) != bytes)
        std::abort();
    if (Scrambler::TextToBytes(Scrambler::BytesToText(scrambled)) != scrambled)
        std::abort();

    // Text: a password that encodes comes back whole and matches itself
    // only; one that does not is refused.
    const QString text = QString::fromUtf8(bytes);
    try {
        const QString stored = Scrambler::Scramble(text);
        if (stored.size() != text.size() || Scrambler::Unscramble(stored) != text)
            std::abort();
        if (!Scrambler::Matches(stored, text) || Scrambler::Matches(stored, text + QLatin1Char('x')))
            std::abort();
    } catch (const EScramble &) {
    }

    // Scrambled text from outside (a damaged row): decoded or refused.
    QString carrier;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        carrier.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    try {
        Scrambler::Unscramble(carrier);
    } catch (const EScramble &) {
    }
    return 0;
}
