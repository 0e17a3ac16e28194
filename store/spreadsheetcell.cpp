#include "store/spreadsheetcell.h"

namespace SpreadsheetCell {

namespace {

bool startsFormula(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// The number of apostrophes before a formula's first character, or -1
// when value does not read as one after them.
int apostrophesBeforeFormula(const QString &value)
{
    int i = 0;
    while (i < value.size() && value.at(i) == QLatin1Char('\''))
        ++i;
    return i < value.size() && startsFormula(value.at(i)) ? i : -1;
}

} // namespace

QString guarded(const QString &value)
{
    return apostrophesBeforeFormula(value) >= 0 ? QLatin1Char('\'') + value : value;
}

QString unguarded(const QString &value)
{
    return apostrophesBeforeFormula(value) > 0 ? value.mid(1) : value;
}

} // namespace SpreadsheetCell
