/*
 * Translates between an object reference in a property and the object's name as text. Candidates()
 * supplies both the names offered by GetValues() and the objects SetValue() accepts, so whatever
 * the list offers can also be set. ReferencedClass() determines which class those objects must
 * have.
 */
#include "platform/design/componentproperty.h"

#include "platform/exception.h"

#include <QMetaType>

const QMetaObject *TComponentProperty::ReferencedClass(const QMetaProperty &property)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QMetaType type = property.metaType();
    if (!(type.flags() & QMetaType::PointerToQObject))
        return nullptr;
    return type.metaObject();
#else
    const int type = property.userType();
    if (!(QMetaType::typeFlags(type) & QMetaType::PointerToQObject))
        return nullptr;
    return QMetaType::metaObjectForType(type);
#endif
}

TPropertyAttributes TComponentProperty::GetAttributes() const
{
    return TPropertyAttributes(paMultiSelect | paValueList | paSortList);
}

QString TComponentProperty::GetValue() const
{
    const QObject *target = GetVarValue().value<QObject *>();
    return target ? target->objectName() : QString();
}

void TComponentProperty::SetValue(const QString &value)
{
    QObject *target = nullptr;
    if (!value.isEmpty()) {
        for (QObject *candidate : Candidates()) {
            if (candidate->objectName() == value) {
                // The first object with the name wins if several share it.
                target = candidate;
                break;
            }
        }
        // Thrown before any write, so an unknown name leaves the components unchanged.
        if (!target)
            throw Exception(QStringLiteral("'%1' is not a valid component for property %2")
                                .arg(value, GetName()));
    }
    // The variant must carry the property's own pointer type for the
    // meta-object to accept it.
    QVariant variant = QVariant::fromValue(target);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    variant.convert(Property().metaType());
#else
    variant.convert(Property().userType());
#endif
    SetVarValue(variant);
}

QStringList TComponentProperty::GetValues() const
{
    QStringList names;
    for (const QObject *candidate : Candidates())
        names << candidate->objectName();
    names.sort();
    return names;
}

QList<QObject *> TComponentProperty::Candidates() const
{
    QList<QObject *> found;
    const QMetaObject *wanted = ReferencedClass(Property());
    // With several components selected, the first one's parent decides the choices for all of
    // them.
    const QObject *component = GetComponent(0);
    QObject *owner = component ? component->parent() : nullptr;
    if (!wanted || !owner)
        return found;
    // The search is recursive, so objects nested in containers are found too, but the owner itself
    // is not.
    const QList<QObject *> all = owner->findChildren<QObject *>();
    for (QObject *object : all) {
        // Unnamed objects are left out because their empty text would mean "no reference" in
        // SetValue().
        if (!object->objectName().isEmpty() && object->metaObject()->inherits(wanted))
            found << object;
    }
    return found;
}
