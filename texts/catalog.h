#ifndef OSTREL_TEXTS_CATALOG_H
#define OSTREL_TEXTS_CATALOG_H

#include <QList>
#include <QString>
#include <QStringList>

// The message catalog: every caption, hint and message of the package by its
// identifier (40000-40222). Brazilian Portuguese ("pt_BR") is the default;
// other catalogs translate it.
namespace Catalog {

// Text of identifier id in the current catalog.
// REQUIRES: id is in the catalog (a missing id is a programming error).
QString text(int id);
// text(id) with its one "%s" replaced by arg, inserted as plain text.
QString format(int id, const QString &arg);

// Selects the catalog ("pt_BR", "en"); returns false and keeps the current
// one for an unknown language.
bool setLanguage(const QString &language);
QString language();
QStringList languages();
// Every identifier of a catalog.
QList<int> ids(const QString &language);
bool contains(const QString &language, int id);

} // namespace Catalog

#endif
