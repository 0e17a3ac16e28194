#ifndef OSTREL_COMPONENT_SETTINGSLOADER_H
#define OSTREL_COMPONENT_SETTINGSLOADER_H

#include <QString>

class QSettings;
class TOstrel;

/// Applies a component's stored settings the way a form loads them: the
/// settings live in a group named after the component (its objectName), the
/// properties found there are written through the meta-object system in
/// declaration order (UseAppDir, AutoLogin, DatabaseName, DatabaseDir,
/// Password, Menu), and loading then ends with TOstrel::FinishLoading(). In
/// that order UseAppDir is known when DatabaseDir is written, and no table is
/// opened before the password is set. Menu is stored as the objectName of a
/// QMenuBar of the owner form; OnLogin cannot be stored and is set in code.
class TSettingsLoader
{
public:
    /// Applies the stored properties without ending loading.
    static void Apply(TOstrel &component, QSettings &settings);
    /// Apply, then FinishLoading.
    static void Load(TOstrel &component, QSettings &settings);
    /// Load from an INI file. A missing file is an EOstrelError.
    static void LoadFile(TOstrel &component, const QString &iniFile);
};

#endif
