/*
 * Turns rights already granted to a menu item into a store's first administering profiles. The
 * rights query settles one answer per profile, the caller is checked against that list, and only
 * then are the profiles marked, the setting written and the event recorded, all inside one
 * store.write. A caller without the right leaves before any change, so a later entitled caller can
 * still seed.
 */
#include "component/administratorseed.h"

#include "platform/db/store.h"
#include "store/administrators.h"
#include "store/audittrail.h"
#include "store/sitesettings.h"

#include <QPair>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace AdministratorSeed {

namespace {

    const QString Superuser = QStringLiteral("master");

    // The profiles whose rights authorize menuName, with their descriptions.
    // As for a user's rights, the first row of a profile for the item (in
    // table order) decides.
    QList<QPair<int, QString>> authorizedProfiles(odb::Store &store, const QString &menuName)
    {
        odb::Statement st(store, QStringLiteral(
            "SELECT a.PROF_ID, a.AUTHORIZED, g.MENU_NAME, p.PROF_DESCRIPTION FROM PAccess a"
            " JOIN Progs g ON g.MENU_ID = a.MENU_ID"
            " JOIN Profiles p ON p.PROF_ID = a.PROF_ID"
            " WHERE g.MENU_NAME = ?1 ORDER BY a.rowid"));
        st.bindAll({menuName});
        QSet<int> decided;
        QList<QPair<int, QString>> profiles;
        while (st.step()) {
            // A key lookup of text may ignore case on some engines: the
            // item must be this one exactly.
            if (st.value(2, odb::FieldType::String).toString() != menuName)
                continue;
            const int id = int(st.int64(0));
            if (decided.contains(id))
                continue;
            // Noted before AUTHORIZED is read, so a denying first row settles the profile too:
            // with rows (3, no) then (3, yes), profile 3 stays out.
            decided.insert(id);
            if (st.value(1, odb::FieldType::Boolean).toBool())
                profiles.append({id, st.value(3, odb::FieldType::String).toString()});
        }
        // Pairs compare by identifier first, and identifiers are unique here, so this gives the
        // order in which SeedFromMenuItem marks and returns them.
        std::sort(profiles.begin(), profiles.end());
        return profiles;
    }

} // namespace

bool IsSeeded(odb::Store &store)
{
    // Any non-empty value counts as seeded, not just "1".
    return !SiteSettings::Value(store, SeededSetting()).isEmpty();
}

QList<int> SeedFromMenuItem(odb::Store &store, const QString &menuName, const QString &userName,
                            int profileId)
{
    QList<int> marked;
    if (menuName.isEmpty())
        return marked;
    store.write([&] {
        // This return leaves only the lambda; the outer function then returns the still empty
        // list.
        if (IsSeeded(store))
            return;
        const QList<QPair<int, QString>> profiles = authorizedProfiles(store, menuName);
        // The superuser passes even when no profile is authorized. The store is then marked seeded
        // with "none" in the event and an empty list returned, so an empty result does not mean
        // the store is unseeded.
        bool holdsRight = userName == Superuser;
        for (const auto &profile : profiles)
            holdsRight = holdsRight || profile.first == profileId;
        if (!holdsRight)
            return;
        QStringList names;
        for (const auto &profile : profiles) {
            Administrators::SetAdministering(store, profile.first, true);
            marked.append(profile.first);
            names << profile.second;
        }
        SiteSettings::SetValue(store, SeededSetting(), QStringLiteral("1"));
        AuditTrail::Record(store, AuditTrail::Kind::ProfileChanged,
            QStringLiteral("administering profiles seeded from menu item %1: %2")
                .arg(menuName, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))),
            userName);
    });
    return marked;
}

} // namespace AdministratorSeed
