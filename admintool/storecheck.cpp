/*
 * Checks a store in three independent ways: the engine's test of the file, the consistency of the
 * rights rows, and the stored site settings. Each function returns its findings as lines of text
 * and carries on after a finding where it can, so one run reports as much as possible. The rights
 * check works on contents already loaded in memory, while the other two read the store themselves.
 */
#include "admintool/storecheck.h"

#include "admintool/storecontents.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "store/securitytables.h"
#include "store/sitepolicy.h"

#include <QMap>
#include <QSet>

namespace StoreCheck {

QStringList checkFile(const QString &databaseName)
{
    // A database that is not connected is reported as a problem, because an empty list would read
    // as a sound file.
    odb::Database *database = odb::Session::instance().findDatabase(databaseName);
    if (!database)
        return {QStringLiteral("store: database %1 is not connected").arg(databaseName)};
    try {
        // The engine reports damage by throwing, and each entry of the error becomes one line.
        // Exceptions of other types pass on to the caller.
        database->store().checkIntegrity();
    } catch (const odb::EDBEngineError &error) {
        QStringList problems;
        for (const odb::EDBEngineError::Entry &entry : error.errors())
            problems << QStringLiteral("store file: %1").arg(entry.message);
        return problems;
    }
    return {};
}

namespace {

// One rights table: rows for missing owners or items, duplicate rows, and
// owners without a row for some item.
void checkTable(QStringList &problems, const char *table, const char *kind,
                const QList<TStoreContents::Right> &rights, const QMap<int, QString> &owners,
                const TStoreContents &contents)
{
    // Owner and item pairs met so far. It serves twice: to find duplicates in this loop and to
    // find gaps in the next.
    QSet<QPair<int, int>> seen;
    for (const TStoreContents::Right &r : rights) {
        const TStoreContents::Item *item = contents.itemById(r.menuId);
        if (!owners.contains(r.ownerId))
            problems << QStringLiteral("%1: row for missing %2 id %3 (item id %4)")
                            .arg(QLatin1String(table), QLatin1String(kind))
                            .arg(r.ownerId)
                            .arg(r.menuId);
        if (!item)
            problems << QStringLiteral("%1: row for missing item id %2 (%3 id %4)")
                            .arg(QLatin1String(table))
                            .arg(r.menuId)
                            .arg(QLatin1String(kind))
                            .arg(r.ownerId);
        const QPair<int, int> key(r.ownerId, r.menuId);
        // Rows with a missing owner or item were reported above and are left out here; the test of
        // item also guards item->name. Three equal rows give two lines, one for each row after the
        // first.
        if (seen.contains(key) && owners.contains(r.ownerId) && item)
            problems << QStringLiteral("%1: more than one row for %2 \"%3\" on item \"%4\"")
                            .arg(QLatin1String(table), QLatin1String(kind),
                                 owners.value(r.ownerId), item->name);
        seen.insert(key);
    }
    // Walks the known owners against the registered items: with 2 owners, 3 items and 5 distinct
    // valid rows, one line names the missing pair. A profile called "master" is still checked,
    // since the exemption also asks for the kind "user".
    for (auto owner = owners.constBegin(); owner != owners.constEnd(); ++owner) {
        // The superuser sees every item whatever its rows say; the login
        // never reads them, so missing ones are no fault.
        if (owner.value() == QLatin1String("master") && QLatin1String(kind) == QLatin1String("user"))
            continue;
        for (const TStoreContents::Item &item : contents.items) {
            if (!seen.contains({owner.key(), item.id}))
                problems << QStringLiteral("%1: no row for %2 \"%3\" on item \"%4\"")
                                .arg(QLatin1String(table), QLatin1String(kind), owner.value(),
                                     item.name);
        }
    }
}

} // namespace

QStringList checkRights(const TStoreContents &contents)
{
    QStringList problems;
    QMap<int, QString> users, profiles;
    for (const TStoreContents::User &u : contents.users)
        users.insert(u.id, u.name);
    // Both maps must be complete before the checks below, which look up owners and profiles in
    // them.
    for (const TStoreContents::Profile &p : contents.profiles)
        profiles.insert(p.id, p.name);
    for (const TStoreContents::User &u : contents.users) {
        if (u.profileId != 0 && !profiles.contains(u.profileId))
            problems << QStringLiteral("users.DB: user \"%1\" names missing profile id %2")
                            .arg(u.name)
                            .arg(u.profileId);
    }
    // The kind is more than a label: checkTable compares it with "user" to decide on the
    // superuser's exemption, so changing the word changes the check.
    checkTable(problems, "uaccess.db", "user", contents.userRights, users, contents);
    checkTable(problems, "paccess.db", "profile", contents.profileRights, profiles, contents);
    return problems;
}

QStringList checkSitePolicy(odb::Store &store, QStringList *notes)
{
    // A store without this table yields neither problems nor notes.
    if (!store.hasTable(SecurityTables::siteSettingTable()))
        return {};
    QStringList problems;
    // Called for the two lists it fills; the policy it returns is not needed here.
    SitePolicyStore::Read(store, &problems, notes);
    return problems;
}

} // namespace StoreCheck
