#include "platform/design/boolproperty.h"

#include "platform/exception.h"

TPropertyAttributes TBoolProperty::GetAttributes() const
{
    return TPropertyAttributes(paMultiSelect | paValueList);
}

QString TBoolProperty::GetValue() const
{
    return GetVarValue().toBool() ? QStringLiteral("True") : QStringLiteral("False");
}

void TBoolProperty::SetValue(const QString &value)
{
    // Case does not matter for a Boolean's name; anything else is refused
    // rather than read as false.
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        SetVarValue(true);
    else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        SetVarValue(false);
    else
        throw Exception(QStringLiteral("'%1' is not a valid Boolean value").arg(value));
}

QStringList TBoolProperty::GetValues() const
{
    return {QStringLiteral("False"), QStringLiteral("True")};
}
