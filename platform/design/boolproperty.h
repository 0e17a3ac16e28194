#ifndef OSTREL_DESIGN_BOOLPROPERTY_H
#define OSTREL_DESIGN_BOOLPROPERTY_H

#include "platform/design/propertyeditor.h"

// The editor of a Boolean property: the value is "False" or "True", picked
// from a list; any other text is refused.
class TBoolProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;

    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString &value) override;
    QStringList GetValues() const override;
};

#endif
