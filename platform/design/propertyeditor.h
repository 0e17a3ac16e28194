#ifndef OSTREL_DESIGN_PROPERTYEDITOR_H
#define OSTREL_DESIGN_PROPERTYEDITOR_H

#include <QFlags>
#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

/// What a designer may offer for a property: a button that calls Edit
/// (paDialog), a drop-down list of GetValues (paValueList), nested
/// properties (paSubProperties), editing while several components are
/// selected (paMultiSelect), or no typing at all (paReadOnly).
enum TPropertyAttribute {
    paValueList = 0x01,
    paSubProperties = 0x02,
    paDialog = 0x04,
    paMultiSelect = 0x08,
    paSortList = 0x10,
    paReadOnly = 0x20,
};
Q_DECLARE_FLAGS(TPropertyAttributes, TPropertyAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPropertyAttributes)

/// Edits one property of the components selected in a designer. The value
/// is shown and typed as text; subclasses decide how text maps to the
/// property and may offer a dialog (Edit) or a list of values (GetValues).
/// The components are watched, never owned: an editor outlives none of them
/// in practice, and a destroyed one is skipped.
class TPropertyEditor
{
public:
    /// An editor of property for components; the components are watched, not owned.
    TPropertyEditor(const QList<QObject *> &components, const QMetaProperty &property);
    virtual ~TPropertyEditor();
    TPropertyEditor(const TPropertyEditor &) = delete;
    TPropertyEditor &operator=(const TPropertyEditor &) = delete;

    /// The property's name as the designer lists it.
    QString GetName() const;
    /// What the designer may offer for the property (see TPropertyAttribute); the base offers plain typing.
    virtual TPropertyAttributes GetAttributes() const;
    /// The value as text, read from the first selected component.
    virtual QString GetValue() const;
    /// Writes text as the new value to every selected component.
    virtual void SetValue(const QString &value);
    /// The dialog behind paDialog; the base offers none.
    virtual void Edit();
    /// The choices behind paValueList; the base offers none.
    virtual QStringList GetValues() const;

    /// How many components are selected.
    int ComponentCount() const { return m_components.size(); }
    /// The selected component at index; nullptr when it was destroyed.
    QObject *GetComponent(int index) const;
    /// The property being edited.
    const QMetaProperty &Property() const { return m_property; }

    /// Called after every successful write, so the designer can refresh its
    /// view and mark the form as changed.
    void SetModifiedHandler(std::function<void()> handler) { m_modified = std::move(handler); }

protected:
    /// The raw value of the first component, and the write through the
    /// property's setter on every component; both go through the meta-object
    /// so the component's own accessors run.
    QVariant GetVarValue() const;
    /// Writes value through the property's setter on every selected component.
    void SetVarValue(const QVariant &value);
    /// Tells the designer that a write succeeded (see SetModifiedHandler()).
    void Modified();

private:
    QList<QPointer<QObject>> m_components;
    QMetaProperty m_property;
    std::function<void()> m_modified;
};

#endif
