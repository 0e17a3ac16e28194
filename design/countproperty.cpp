/*
 * Shows and edits a whole-number property as decimal text, refusing bad input before SetVarValue
 * is reached.
 */
#include "design/countproperty.h"

#include "platform/exception.h"

TPropertyAttributes TCountProperty::GetAttributes() const
{
    return TPropertyAttributes(paMultiSelect);
}

QString TCountProperty::GetValue() const { return QString::number(GetVarValue().toInt()); }

void TCountProperty::SetValue(const QString &value)
{
    const QString text = value.trimmed();
    bool ok = !text.isEmpty();
    for (QChar c : text)
        ok = ok && c.isDigit();
    // toInt clears ok on overflow: 2147483648 is all digits, yet it is refused.
    const int number = ok ? text.toInt(&ok) : 0;
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid value for %2: type a whole number from 0 up")
                            .arg(value, GetName()));
    SetVarValue(number);
}
