#ifndef OSTREL_STORE_SPREADSHEETCELL_H
#define OSTREL_STORE_SPREADSHEETCELL_H

#include <QString>

// A value written into a CSV file that people open in a spreadsheet. A
// spreadsheet takes a cell starting with "=", "+", "-", "@", a tab or a
// carriage return as a formula (or as the start of one), so a name typed by
// anyone could run as one when an export is opened. Such a value is written
// with a leading apostrophe, which the spreadsheet shows as text and does
// not keep in the cell.
//
// So that a value that itself starts with apostrophes before such a
// character survives a write and a read unchanged, it gets one more:
// guarded() adds one apostrophe to any value matching '*[=+\-@\t\r]
// (apostrophes, then one of those characters), and unguarded() takes one
// off any value matching '+[=+\-@\t\r]. Every other value is left as it is,
// apostrophes included, so unguarded(guarded(v)) == v for every v.
namespace SpreadsheetCell {

// The value as an export writes it.
QString guarded(const QString &value);

// The value an import reads back from what guarded() wrote.
QString unguarded(const QString &value);

} // namespace SpreadsheetCell

#endif
