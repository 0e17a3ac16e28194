#include "design/formdesigner/designform.h"

#include "component/ostrel.h"
#include "component/settingsloader.h"
#include "platform/design/palette.h"
#include "platform/exception.h"
#include "texts/catalog.h"

#include <QFile>
#include <QMenuBar>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSettings>

namespace {

// The first property a palette component stores: QObject's own ones
// (objectName) are the group's name, not a key.
int firstStoredProperty()
{
    return QObject::staticMetaObject.propertyCount();
}

// Properties that have a text form in the INI file: the callbacks and other
// values that only code can set are left out.
bool isStored(const QMetaProperty &property)
{
    if (!property.isWritable() || !property.isStored())
        return false;
    const int type = property.userType();
    if (type == QMetaType::QString || type == QMetaType::Bool || type == QMetaType::Int)
        return true;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return property.metaType().flags() & QMetaType::PointerToQObject;
#else
    return QMetaType::typeFlags(type) & QMetaType::PointerToQObject;
#endif
}

bool isReference(const QMetaProperty &property)
{
    return property.userType() != QMetaType::QString && property.userType() != QMetaType::Bool
           && property.userType() != QMetaType::Int;
}

// The palette class a group describes: the first whose stored properties
// include every key of the group.
TComponentClass classOfGroup(const QStringList &keys)
{
    if (keys.isEmpty())
        return {};
    const TPalette &palette = TPalette::instance();
    for (const QString &page : palette.Pages()) {
        for (const TComponentClass &cls : palette.Classes(page)) {
            bool all = true;
            for (const QString &key : keys)
                all = all && cls.metaObject->indexOfProperty(key.toLatin1().constData()) >= 0;
            if (all)
                return cls;
        }
    }
    return {};
}

} // namespace

TDesignForm::TDesignForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(menuBar);
}

QString TDesignForm::FreeName(const QString &className) const
{
    const QString base = className.startsWith(QLatin1Char('T')) ? className.mid(1) : className;
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!NameTaken(name, nullptr))
            return name;
    }
}

bool TDesignForm::NameTaken(const QString &name, const QObject *except) const
{
    if (name == objectName())
        return true;
    for (const QObject *child : findChildren<QObject *>(name)) {
        if (child != except)
            return true;
    }
    return false;
}

QObject *TDesignForm::Drop(const TComponentClass &cls)
{
    const QString name = FreeName(cls.ClassName());
    QObject *component = cls.create(this);
    component->setObjectName(name);
    m_components.append(component);
    m_ownedGroups.insert(name);
    SetModified();
    emit ComponentsChanged();
    return component;
}

void TDesignForm::Remove(QObject *component)
{
    if (!m_components.removeOne(component))
        return;
    // Deleted at once: the next component dropped counts the ones left.
    delete component;
    SetModified();
    emit ComponentsChanged();
}

void TDesignForm::Rename(QObject *component, const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (component->objectName() == name)
        return;
    if (!identifier.match(name).hasMatch())
        throw Exception(Catalog::format(40155, name));
    if (NameTaken(name, component))
        throw Exception(Catalog::format(40156, name));
    component->setObjectName(name);
    m_ownedGroups.insert(name);
    SetModified();
    emit ComponentsChanged();
}

QList<QObject *> TDesignForm::Components() const
{
    return m_components;
}

QObject *TDesignForm::FindComponent(const QString &name) const
{
    for (QObject *component : m_components) {
        if (component->objectName() == name)
            return component;
    }
    return nullptr;
}

QStringList TDesignForm::MenuBarNames() const
{
    QStringList names;
    for (const QMenuBar *bar : findChildren<QMenuBar *>()) {
        if (!bar->objectName().isEmpty())
            names << bar->objectName();
    }
    return names;
}

void TDesignForm::EnsureMenuBar(const QString &name)
{
    // The host's own menu bar is not here; a stand-in of the same name keeps
    // the reference when the file is saved again.
    if (name.isEmpty() || findChild<QMenuBar *>(name))
        return;
    auto *standIn = new QMenuBar(this);
    standIn->setObjectName(name);
    standIn->hide();
}

void TDesignForm::Clear()
{
    const QList<QObject *> old = m_components;
    m_components.clear();
    qDeleteAll(old);
    m_ownedGroups.clear();
    m_fileName.clear();
    m_modified = false;
    emit ComponentsChanged();
}

void TDesignForm::Open(const QString &file)
{
    if (!QFile::exists(file))
        throw Exception(Catalog::format(40157, file));
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw Exception(Catalog::format(40158, file));
    Clear();
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        const QStringList keys = settings.childKeys();
        const QString menu = settings.value(QStringLiteral("Menu")).toString();
        settings.endGroup();
        const TComponentClass cls = classOfGroup(keys);
        if (!cls.metaObject)
            continue;
        EnsureMenuBar(menu);
        QObject *component = cls.create(this);
        component->setObjectName(group);
        m_components.append(component);
        m_ownedGroups.insert(group);
        // The component's own loader applies the group, in the order and
        // through the accessors a host's load uses.
        if (auto *ostrel = qobject_cast<TOstrel *>(component)) {
            TSettingsLoader::Apply(*ostrel, settings);
            continue;
        }
        settings.beginGroup(group);
        const QMetaObject *meta = component->metaObject();
        for (int i = firstStoredProperty(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString key = QLatin1String(property.name());
            if (isStored(property) && !isReference(property) && settings.contains(key))
                property.write(component, settings.value(key));
        }
        settings.endGroup();
    }
    m_fileName = file;
    m_modified = false;
    emit ComponentsChanged();
}

void TDesignForm::Save(const QString &file)
{
    // A new file is made private before anything is written to it; the
    // atomic rewrite below keeps the permissions of the file it replaces.
    if (!QFile::exists(file)) {
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly))
            throw Exception(Catalog::format(40159, file));
        created.close();
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QSettings settings(file, QSettings::IniFormat);
    for (const QString &group : m_ownedGroups)
        settings.remove(group);
    for (const QObject *component : m_components) {
        settings.beginGroup(component->objectName());
        const QMetaObject *meta = component->metaObject();
        for (int i = firstStoredProperty(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!isStored(property))
                continue;
            const QVariant value = property.read(component);
            if (isReference(property)) {
                // A reference is stored by the name of what it points at;
                // none stored means the component's own default.
                const QObject *target = value.value<QObject *>();
                if (target && !target->objectName().isEmpty())
                    settings.setValue(QLatin1String(property.name()), target->objectName());
            } else {
                settings.setValue(QLatin1String(property.name()), value);
            }
        }
        settings.endGroup();
    }
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Exception(Catalog::format(40159, file));
    m_ownedGroups.clear();
    for (const QObject *component : m_components)
        m_ownedGroups.insert(component->objectName());
    m_fileName = file;
    m_modified = false;
    emit Modified();
}

void TDesignForm::SetModified()
{
    m_modified = true;
    emit Modified();
}
