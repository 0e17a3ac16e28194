#ifndef OSTREL_DESIGN_STRINGPROPERTY_H
#define OSTREL_DESIGN_STRINGPROPERTY_H

#include "platform/design/propertyeditor.h"

/// The editor of a string property: the text shown is the property's value
/// and the text typed becomes its value, both unchanged. The write runs the
/// property's setter, as a stored setting would.
class TStringProperty : public TPropertyEditor
{
public:
    /// Edits property of components (see TPropertyEditor).
    using TPropertyEditor::TPropertyEditor;

    /// Plain text editing: no dialog, no list.
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString &value) override;
};

#endif
