#include "platform/db/textfit.h"

#include <QTextBoundaryFinder>

namespace odb {

QString fitText(const QString &text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    boundaries.setPosition(size);
    if (!boundaries.isAtBoundary())
        boundaries.toPreviousBoundary();
    // A single cluster longer than the whole field has no boundary inside
    // the limit; nothing of it can be kept whole.
    const int cut = boundaries.position() < 0 ? 0 : boundaries.position();
    return text.left(cut);
}

} // namespace odb
