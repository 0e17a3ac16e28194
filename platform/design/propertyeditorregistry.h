#ifndef OSTREL_DESIGN_PROPERTYEDITORREGISTRY_H
#define OSTREL_DESIGN_PROPERTYEDITORREGISTRY_H

#include "platform/design/propertyeditor.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>

// Makes an editor for a property of the given components.
using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>(
    const QList<QObject *> &components, const QMetaProperty &property)>;

// Which editor edits which property. A binding names the property's type
// (a QMetaType id), optionally the component class it belongs to (the class
// or any class derived from it) and optionally the property's name. When
// several bindings fit a property, the one naming the property wins over one
// naming only the class, which wins over one naming only the type; among
// equals the later registration wins, so a package can replace an editor.
// Properties no binding fits get the built-in editor of their type.
class TPropertyEditorRegistry
{
public:
    static TPropertyEditorRegistry &instance();

    void Register(int propertyType, const QMetaObject *componentClass,
                  const QByteArray &propertyName, TPropertyEditorFactory factory);
    // Forgets every binding (packages unloading, tests).
    void Clear();

    // The editor for property of components, which must all have it; or
    // nullptr when several are given and the editor lacks paMultiSelect.
    std::unique_ptr<TPropertyEditor> Create(const QList<QObject *> &components,
                                            const QMetaProperty &property) const;
    // The editor for the named property of one component, or nullptr when
    // the component has no such property.
    std::unique_ptr<TPropertyEditor> Create(QObject *component, const char *propertyName) const;

private:
    struct Binding {
        int propertyType;
        const QMetaObject *componentClass;
        QByteArray propertyName;
        TPropertyEditorFactory factory;
    };
    QList<Binding> m_bindings;
};

// Binds the editor class Editor to a property, as a package's registration
// does: RegisterPropertyEditor<TDirProperty>(QMetaType::QString,
// &TOstrel::staticMetaObject, "DatabaseDir"). A null componentClass or an
// empty name matches any.
template <typename Editor>
void RegisterPropertyEditor(int propertyType, const QMetaObject *componentClass,
                            const QByteArray &propertyName)
{
    TPropertyEditorRegistry::instance().Register(
        propertyType, componentClass, propertyName,
        [](const QList<QObject *> &components, const QMetaProperty &property) {
            return std::unique_ptr<TPropertyEditor>(new Editor(components, property));
        });
}

#endif
