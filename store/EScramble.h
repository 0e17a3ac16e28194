#ifndef OSTREL_STORE_ESCRAMBLE_H
#define OSTREL_STORE_ESCRAMBLE_H

#include "platform/exception.h"

// Raised by the scrambler for text it cannot carry: a character that has no
// Windows-1252 byte, or scrambled text holding a character above U+00FF.
// The message names the problem and the position, never the text itself,
// since the text is a password.
class EScramble : public Exception {
public:
    explicit EScramble(const QString &message)
        : Exception(message)
    {
    }
};

#endif
