/*
 * Turns a directory person into a row of the users table, with its rights rows and a link from the
 * person's identifier to the row's name. Provision() opens the transaction, asks DirectoryLinks
 * which row the identifier belongs to, and hands over to create() or update(). Both work through
 * the data module's tblUsers and depend on its current row, while rights and links go straight to
 * the same store, so one rollback covers them all.
 */
#include "store/directoryaccount.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/db/textfit.h"
#include "store/directoryauthenticator.h"
#include "store/directorylinks.h"
#include "store/dmOstrel.h"
#include "store/passwordvault.h"
#include "store/securityclock.h"
#include "store/tabledefs.h"

#include <QRandomGenerator>

namespace DirectoryAccount {

namespace {

    bool taken(odb::Store &store, const QString &name)
    {
        odb::Statement st(store, QStringLiteral("SELECT 1 FROM Users WHERE USER_NAME = ?1"));
        st.bindAll({ name });
        return st.step();
    }

    odb::Field *field(odb::Table &users, const char *name) { return users.fieldByName(QLatin1String(name)); }

    void setProfileAndName(odb::Table &users, const DirectoryPerson &person, int profileId)
    {
        // An empty display name leaves REAL_NAME alone: a new row keeps the login name create()
        // put there first, a linked row the name it already had.
        if (!person.displayName.isEmpty())
            field(users, "REAL_NAME")->setAsString(person.displayName);
        field(users, "PROFILE_ID")->setAsInteger(profileId);
    }

    // The new row, its rights and its link; the caller's transaction holds them.
    QString create(TUsers &module, const DirectoryPerson &person, int profileId)
    {
        odb::Table &users = *module.tblUsers;
        odb::Store &store = users.database()->store();
        const QString name = ShortName(store, person.loginName);
        users.append();
        field(users, "USER_NAME")->setAsString(name);
        field(users, "REAL_NAME")->setAsString(person.loginName);
        field(users, "USER_PWD")->setAsString(UnusablePassword());
        field(users, "LAST_PWD_CHANGE")->setAsDate(SecurityClock::today());
        setProfileAndName(users, person, profileId);
        // Posted before the rights are inserted, since they need the row's USER_ID.
        users.post();
        // One not-authorized rights row per registered menu item, in the
        // registry's order, then the profile's rights: the new-user dialog's way.
        odb::Statement rights(store, QStringLiteral("INSERT INTO UAccess (USER_ID, MENU_ID, AUTHORIZED)"
                                                    " SELECT ?1, MENU_ID, 0 FROM Progs ORDER BY MENU_NAME"));
        rights.bindAll({ field(users, "USER_ID")->asInteger() });
        rights.step();
        // With profile 0 there is nothing to copy, so the new rights rows all stay at AUTHORIZED
        // 0.
        if (profileId != 0)
            module.UpdateUFromProfile->execSql();
        DirectoryLinks::Add(store, person.id, name, person.loginName);
        return name;
    }

    QString update(TUsers &module, const DirectoryPerson &person, int profileId, const QString &name)
    {
        odb::Table &users = *module.tblUsers;
        odb::Store &store = users.database()->store();
        if (!users.findKey({ name }))
            return create(module, person, profileId); // the row was deleted: start again
        // Compared as cut to the field: a longer name would otherwise differ from its stored form
        // at every login and post the row each time.
        const bool renamed = !person.displayName.isEmpty()
            && field(users, "REAL_NAME")->asString() != odb::fitText(person.displayName, field(users, "REAL_NAME")->size());
        if (renamed || field(users, "PROFILE_ID")->asInteger() != profileId) {
            users.edit();
            setProfileAndName(users, person, profileId);
            users.post(); // a new profile re-derives the rights (the data module)
        }
        // Only the link follows a changed login name; USER_NAME stays as it was first made.
        if (DirectoryLinks::LinkOf(store, name).directoryName != person.loginName)
            DirectoryLinks::Rename(store, person.id, person.loginName);
        return name;
    }

} // namespace

QString ShortName(odb::Store &store, const QString &loginName)
{
    const int size = TableDefs::UserNameSize;
    const QString whole = loginName.left(size);
    if (!taken(store, whole))
        return whole;
    // The number replaces the tail, so the result never exceeds the size. If the size were 8,
    // "christophersen" would try "christop", "christo1" to "christo9", then "christ10"; a short
    // "ana" becomes "ana1".
    for (int n = 1;; ++n) {
        const QString suffix = QString::number(n);
        const QString candidate = loginName.left(size - suffix.size()) + suffix;
        if (!taken(store, candidate))
            return candidate;
    }
}

QString UnusablePassword() { return PasswordVault::UnusableReference(); }

QString Provision(TUsers &module, const DirectoryPerson &person, int profileId)
{
    odb::Table &users = *module.tblUsers;
    odb::Database *database = users.database();
    odb::Store &store = database->store();
    database->startTransaction();
    try {
        const QString linked = DirectoryLinks::UserFor(store, person.id);
        const QString name = linked.isEmpty() ? create(module, person, profileId)
                                              : update(module, person, profileId, linked);
        database->commit();
        users.findKey({ name });
        return name;
    } catch (...) {
        // A failure between append() or edit() and post() leaves the row pending, so it is dropped
        // before the rollback; the refresh then rereads the table without the undone changes.
        if (users.state() != odb::Table::State::Browse)
            users.cancel();
        database->rollback();
        users.refresh();
        throw;
    }
}

} // namespace DirectoryAccount
