#ifndef OSTREL_DESIGN_COMPONENTPROPERTY_H
#define OSTREL_DESIGN_COMPONENTPROPERTY_H

#include "platform/design/propertyeditor.h"

// The editor of a property that refers to another object on the same form
// (a pointer to a QObject subclass). The value is the referenced object's
// objectName; the list offers every named object of the property's class
// under the component's owner (its parent). An empty text clears the
// reference.
class TComponentProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;

    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString &value) override;
    QStringList GetValues() const override;

    // The class the property points to, or nullptr when its type is not a
    // pointer to a QObject subclass.
    static const QMetaObject *ReferencedClass(const QMetaProperty &property);

private:
    QList<QObject *> Candidates() const;
};

#endif
