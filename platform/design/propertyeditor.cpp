#include "platform/design/propertyeditor.h"

#include "platform/exception.h"

TPropertyEditor::TPropertyEditor(const QList<QObject *> &components,
                                 const QMetaProperty &property)
    : m_property(property)
{
    for (QObject *component : components)
        m_components.append(component);
}

TPropertyEditor::~TPropertyEditor() = default;

QString TPropertyEditor::GetName() const
{
    return QString::fromLatin1(m_property.name());
}

TPropertyAttributes TPropertyEditor::GetAttributes() const
{
    // The base knows no text form for the property's type: it shows what it
    // can and lets nobody type into it. Editors of known types say more.
    return TPropertyAttributes(paMultiSelect | paReadOnly);
}

QString TPropertyEditor::GetValue() const
{
    return GetVarValue().toString();
}

void TPropertyEditor::SetValue(const QString &value)
{
    SetVarValue(value);
}

void TPropertyEditor::Edit()
{
}

QStringList TPropertyEditor::GetValues() const
{
    return {};
}

QObject *TPropertyEditor::GetComponent(int index) const
{
    if (index < 0 || index >= m_components.size())
        return nullptr;
    return m_components.at(index).data();
}

QVariant TPropertyEditor::GetVarValue() const
{
    for (const QPointer<QObject> &component : m_components) {
        if (component)
            return m_property.read(component.data());
    }
    return {};
}

void TPropertyEditor::SetVarValue(const QVariant &value)
{
    // A write the meta-object refuses (read-only property, or a value of a
    // type it cannot convert) must not pass silently as a change.
    for (const QPointer<QObject> &component : m_components) {
        if (component && !m_property.write(component.data(), value))
            throw Exception(QStringLiteral("Invalid value for property %1").arg(GetName()));
    }
    Modified();
}

void TPropertyEditor::Modified()
{
    if (m_modified)
        m_modified();
}
