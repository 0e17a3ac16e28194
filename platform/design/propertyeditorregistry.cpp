/*
 * Keeps a process-wide list of bindings and turns a property into the object that edits it.
 * Creation scores the bindings against the property and the selected components, calls the
 * winner's factory, and falls back to a built-in editor chosen by type. Looking a property up by
 * name leads into the same path. The list is scanned afresh on every call, so a new registration
 * affects only editors made after it.
 */
#include "platform/design/propertyeditorregistry.h"

#include "platform/design/boolproperty.h"
#include "platform/design/componentproperty.h"
#include "platform/design/stringproperty.h"

#include <QMetaType>

TPropertyEditorRegistry &TPropertyEditorRegistry::instance()
{
    // Built on the first call, so code that registers during static initialization still finds a
    // constructed registry.
    static TPropertyEditorRegistry registry;
    return registry;
}

void TPropertyEditorRegistry::Register(int propertyType, const QMetaObject *componentClass,
                                       const QByteArray &propertyName,
                                       TPropertyEditorFactory factory)
{
    m_bindings.append({propertyType, componentClass, propertyName, std::move(factory)});
}

void TPropertyEditorRegistry::Clear()
{
    m_bindings.clear();
}

namespace {

// The editor a property gets when no package bound one to it.
std::unique_ptr<TPropertyEditor> builtInEditor(const QList<QObject *> &components,
                                               const QMetaProperty &property)
{
    switch (property.userType()) {
    case QMetaType::QString:
        return std::make_unique<TStringProperty>(components, property);
    case QMetaType::Bool:
        return std::make_unique<TBoolProperty>(components, property);
    default:
        break;
    }
    if (TComponentProperty::ReferencedClass(property))
        return std::make_unique<TComponentProperty>(components, property);
    return std::make_unique<TPropertyEditor>(components, property);
}

} // namespace

std::unique_ptr<TPropertyEditor>
TPropertyEditorRegistry::Create(const QList<QObject *> &components,
                                const QMetaProperty &property) const
{
    const Binding *best = nullptr;
    int bestScore = -1;
    for (const Binding &binding : m_bindings) {
        if (binding.propertyType != property.userType())
            continue;
        // A class adds 1 and a name adds 2, so the sums rank the bindings: a name alone (2) beats
        // a class alone (1), and both together (3) beat either.
        int score = 0;
        if (binding.componentClass) {
            // Starts false for an empty selection, which would otherwise pass the loop and match
            // every class.
            bool all = !components.isEmpty();
            for (const QObject *component : components)
                all = all && component->metaObject()->inherits(binding.componentClass);
            if (!all)
                continue;
            score += 1;
        }
        if (!binding.propertyName.isEmpty()) {
            if (binding.propertyName != property.name())
                continue;
            score += 2;
        }
        // ">=" lets the later of two equal bindings win.
        if (score >= bestScore) {
            // Points into m_bindings, so the list must not change until the factory has returned.
            best = &binding;
            bestScore = score;
        }
    }
    std::unique_ptr<TPropertyEditor> editor =
        best ? best->factory(components, property) : builtInEditor(components, property);
    // An editor without paMultiSelect edits one component at a time: with
    // several selected, the property is not offered at all.
    if (components.size() > 1 && !editor->GetAttributes().testFlag(paMultiSelect))
        return nullptr;
    return editor;
}

std::unique_ptr<TPropertyEditor> TPropertyEditorRegistry::Create(QObject *component,
                                                                 const char *propertyName) const
{
    if (!component)
        return nullptr;
    const QMetaObject *meta = component->metaObject();
    const int index = meta->indexOfProperty(propertyName);
    if (index < 0)
        return nullptr;
    // With one component the multi-select check cannot reject the editor.
    return Create(QList<QObject *>{component}, meta->property(index));
}
