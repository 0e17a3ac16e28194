/*
 * Copies stored settings into a component, one declared property at a time, and then finishes its
 * loading. LoadFile opens the ini file, Load applies it and calls FinishLoading, and Apply does
 * the copying within the component's own group. Each value goes through writeProperty, which picks
 * a setter by property name and leaves the rest to the meta-object system. Errors are thrown, and
 * they stop the load at the property that failed.
 */
#include "component/settingsloader.h"

#include "component/ostrel.h"

#include <QFileInfo>
#include <QHash>
#include <QMenuBar>
#include <QMetaProperty>
#include <QSettings>

namespace {

QString groupOf(const TOstrel &component)
{
    // Components without an object name share the group "TOstrel"; two of them in one file would
    // read the same values.
    return component.objectName().isEmpty() ? QStringLiteral("TOstrel")
                                            : component.objectName();
}

QMenuBar *findMenu(const TOstrel &component, const QString &name)
{
    QObject *form = component.parent();
    // The parent may itself be the menu bar. If it has the name but is another kind of object, the
    // cast gives nullptr and its children are not searched.
    if (form && form->objectName() == name)
        return qobject_cast<QMenuBar *>(form);
    return form ? form->findChild<QMenuBar *>(name) : nullptr;
}

// A stored count: decimal digits only; anything else is refused by name,
// never read as 0.
int countOf(const TOstrel &component, const QString &name, const QVariant &stored)
{
    // Surrounding blanks are dropped, so " 15 " gives 15, while an empty text, "-1" and "1.5" are
    // refused.
    const QString text = stored.toString().trimmed();
    bool ok = !text.isEmpty();
    for (QChar c : text)
        ok = ok && c.isDigit();
    // Digits alone are not enough: 99999999999 does not fit an int, so toInt clears ok and the
    // value is refused below.
    const int value = ok ? text.toInt(&ok) : 0;
    if (!ok)
        throw EOstrelError(QStringLiteral("%1 of %2: '%3' is not a whole number from 0 up")
                               .arg(name, component.objectName(), stored.toString()));
    return value;
}

// The account-security settings, through their setters.
bool writeSecurityProperty(TOstrel &component, const QString &name, const QVariant &stored)
{
    using Setter = void (TOstrel::*)(int);
    // A count missing from this table is not checked by countOf; it falls through to the generic
    // write in writeProperty.
    static const QHash<QString, Setter> counts = {
        {QStringLiteral("LockoutThreshold"), &TOstrel::SetLockoutThreshold},
        {QStringLiteral("LockoutWindowMinutes"), &TOstrel::SetLockoutWindowMinutes},
        {QStringLiteral("LockoutMinutes"), &TOstrel::SetLockoutMinutes},
        {QStringLiteral("AuditRetentionDays"), &TOstrel::SetAuditRetentionDays},
        {QStringLiteral("ExpiryWarningDays"), &TOstrel::SetExpiryWarningDays},
        {QStringLiteral("IdleLockMinutes"), &TOstrel::SetIdleLockMinutes},
    };
    const auto setter = counts.constFind(name);
    if (setter != counts.constEnd()) {
        (component.*(*setter))(countOf(component, name, stored));
        return true;
    }
    if (name == QLatin1String("RememberUserName")) {
        component.SetRememberUserName(stored.toBool());
        return true;
    }
    // Tells writeProperty that the name is not handled here.
    return false;
}

void writeProperty(TOstrel &component, const QMetaProperty &property, const QVariant &stored)
{
    const QString name = QLatin1String(property.name());
    // The setting stores the menu bar's object name, so the bar must already exist under the
    // component's parent when settings are applied.
    if (name == QLatin1String("Menu")) {
        QMenuBar *menu = findMenu(component, stored.toString());
        if (!menu)
            throw EOstrelError(QStringLiteral("Menu %1 of %2 not found")
                                   .arg(stored.toString(), component.objectName()));
        component.SetMenu(menu);
        return;
    }
    // Written through the accessor, so a setter's errors (tables that cannot
    // be opened) reach the caller as they would from code.
    if (name == QLatin1String("UseAppDir"))
        component.SetUseAppDir(stored.toBool());
    else if (name == QLatin1String("AutoLogin"))
        component.SetAutoLogin(stored.toBool());
    else if (name == QLatin1String("DatabaseName"))
        component.SetDatabaseName(stored.toString());
    else if (name == QLatin1String("DatabaseDir"))
        component.SetDatabaseDir(stored.toString());
    else if (name == QLatin1String("Password"))
        component.SetPassword(stored.toString());
    else if (!writeSecurityProperty(component, name, stored))
        property.write(&component, stored);
}

} // namespace

void TSettingsLoader::Apply(TOstrel &component, QSettings &settings)
{
    settings.beginGroup(groupOf(component));
    const QMetaObject *meta = &TOstrel::staticMetaObject;
    try {
        // Starting at propertyOffset leaves out inherited properties such as objectName, which
        // also names the group. Properties are written in the order the class declares them, not
        // the order in the file, and a key that is absent leaves the component's value alone.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString key = QLatin1String(property.name());
            // Handlers are code, never stored settings.
            if (key == QLatin1String("OnLogin") || key == QLatin1String("OnSecondFactor")
                || !settings.contains(key))
                continue;
            writeProperty(component, property, settings.value(key));
        }
    } catch (...) {
        // The group is closed on failure too, so the caller gets settings back at the level it
        // passed them in. Properties written before the failure stay written.
        settings.endGroup();
        throw;
    }
    settings.endGroup();
}

void TSettingsLoader::Load(TOstrel &component, QSettings &settings)
{
    // If this throws, FinishLoading is not reached.
    Apply(component, settings);
    component.FinishLoading();
}

void TSettingsLoader::LoadFile(TOstrel &component, const QString &iniFile)
{
    // QSettings treats a missing file as an empty one, so without this test a wrong path would
    // pass unnoticed and load nothing. A directory is refused as well.
    if (!QFileInfo(iniFile).isFile())
        throw EOstrelError(QStringLiteral("Settings file %1 not found").arg(iniFile));
    QSettings settings(iniFile, QSettings::IniFormat);
    Load(component, settings);
}
