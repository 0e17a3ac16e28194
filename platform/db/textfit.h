#ifndef OSTREL_DB_TEXTFIT_H
#define OSTREL_DB_TEXTFIT_H

#include <QString>

namespace odb {

// Returns text cut to at most size UTF-16 units, the measure of a String
// field's size. The cut falls on a character boundary (a grapheme cluster:
// a surrogate pair, a letter with its combining marks, an emoji sequence),
// so a stored value never ends in half a character. Text that fits is
// returned unchanged, every character kept, U+0000 included. A size of 0
// or less means no limit.
QString fitText(const QString &text, int size);

} // namespace odb

#endif
