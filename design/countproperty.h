#ifndef OSTREL_DESIGN_COUNTPROPERTY_H
#define OSTREL_DESIGN_COUNTPROPERTY_H

#include "platform/design/propertyeditor.h"

// The editor of TOstrel's counting properties (lockout threshold, minutes
// and days): a whole number from 0 up, typed as decimal digits. Anything
// else (a sign, letters, a number too large) is refused with a message and
// the property keeps its value; 0 is offered in the list as "off".
class TCountProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString &value) override;
};

#endif
