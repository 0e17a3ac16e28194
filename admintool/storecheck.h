#ifndef OSTREL_ADMINTOOL_STORECHECK_H
#define OSTREL_ADMINTOOL_STORECHECK_H

#include <QString>
#include <QStringList>

struct TStoreContents;
namespace odb {
class Store;
}

// The integrity of a store and of its rights. Each problem is one line of
// words; none means the store is sound.
namespace StoreCheck {

// The engine's own check of the store file ("ok" lines are not problems).
QStringList checkFile(const QString &databaseName);

// The rights invariants:
// - no rights row names a user, profile or item that does not exist;
// - every user and every profile has a row for every registered item;
// - no owner has two rows for one item (only the first would count);
// - no user names a profile that does not exist (0 is "no profile").
QStringList checkRights(const TStoreContents &contents);

// The site's lockout and time settings: a row that holds no whole number or
// one out of range is a problem (the default applies in its place); a
// missing row goes to notes, when given.
QStringList checkSitePolicy(odb::Store &store, QStringList *notes = nullptr);

} // namespace StoreCheck

#endif
