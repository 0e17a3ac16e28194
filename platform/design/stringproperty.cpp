/*
 * Edits a property as plain text through the base class's GetVarValue and SetVarValue, marking one
 * that is not writable as read-only.
 */
#include "platform/design/stringproperty.h"

TPropertyAttributes TStringProperty::GetAttributes() const
{
    TPropertyAttributes attributes = paMultiSelect;
    if (!Property().isWritable())
        attributes |= paReadOnly;
    return attributes;
}

QString TStringProperty::GetValue() const
{
    return GetVarValue().toString();
}

void TStringProperty::SetValue(const QString &value)
{
    SetVarValue(QVariant(value));
}
