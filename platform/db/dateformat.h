#ifndef OSTREL_DB_DATEFORMAT_H
#define OSTREL_DB_DATEFORMAT_H

#include <QString>

namespace odb {

// The one format dates are shown and typed in, by every field's display
// text, picker and grid of the process ("dd/MM/yyyy" until set). Stored
// dates do not depend on it.
QString dateFormat();
// An empty format restores "dd/MM/yyyy".
void setDateFormat(const QString &format);

} // namespace odb

#endif
