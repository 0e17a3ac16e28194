#ifndef OSTREL_STORE_SITESETTINGS_H
#define OSTREL_STORE_SITESETTINGS_H

#include <QString>

namespace odb {
class Store;
}

/// The site's security settings kept in the store's sitepol table (one
/// name and value a row), so that every workstation of the site reads the
/// same ones. What each name means belongs to the code that reads it.
namespace SiteSettings {

/// The stored value of name; empty when the store holds none.
QString Value(odb::Store &store, const QString &name);

/// The stored value of name as a whole number; fallback when there is no
/// row or the row does not hold a whole number (a damaged value reads as
/// if absent, and ok, when given, is set to false).
int Number(odb::Store &store, const QString &name, int fallback, bool *ok = nullptr);

/// Stores value under name, replacing any earlier one, in one write.
/// REQUIRES: name and value fit the table's fields.
void SetValue(odb::Store &store, const QString &name, const QString &value);

/// Removes name, so that readers fall back to their defaults.
void Clear(odb::Store &store, const QString &name);

} // namespace SiteSettings

#endif
