/*
 * Stores a demo user, a profile and their menu rights through the shared tables of Users.
 * seedDemoUser first flattens the menu into a list, then adds the profile, the user and the rights
 * in one transaction. The profile and user come first because their ids go into the rights rows.
 * On an error, pending edits are cancelled, the transaction is rolled back and the exception goes
 * on to the caller.
 */
#include "examples/demo/demoseed.h"

#include "component/menuitem.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"
#include "store/passwordvault.h"

#include <QAction>
#include <QMenuBar>

namespace {

// Names of the menu items granted to the demo user. Items of the menu that are not listed here are
// still stored, but as refused.
const QStringList ClerkRights = {
    "mnuArquivo",  "actNovo",          "actAbrir",         "mnuRecentes",   "actRecente1",
    "actRecente2", "actImprimir",      "actSair",          "mnuCadastros",  "actClientes",
    "mnuProdutos", "actProdutosLista", "mnuSeguranca",     "actTrocarUsuario", "actMudarSenha",
    "mnuAjuda",    "actSobre",
};

// Lists an item before its children. Separators are dropped below the top level only, so a menu
// holding "Novo", a separator and "Sair" gives the menu, "Novo" and "Sair".
void collect(const QAction *item, bool topLevel, QList<const QAction *> &out)
{
    if (!topLevel && MenuItem::isSeparator(item))
        return;
    out << item;
    for (const QAction *child : MenuItem::children(item))
        collect(child, false, out);
}

// Registry row of the item, created when missing; returns its MENU_ID.
int registerItem(const QAction *item)
{
    odb::Table *progs = Users->tblProgs;
    const QString name = MenuItem::name(item);
    // Case is ignored, so two spellings of a name share one registry row.
    if (progs->locate(QStringLiteral("MENU_NAME"), {name}, odb::Table::CaseInsensitive))
        return progs->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
    progs->append();
    progs->fieldByName(QStringLiteral("MENU_NAME"))->setAsString(name);
    // The mnemonic mark is removed: "&Arquivo" is stored as "Arquivo".
    progs->fieldByName(QStringLiteral("MENU_CAPTION"))
        ->setAsString(item->text().remove(QLatin1Char('&')));
    progs->post();
    // The id is read after post, while the table still stands on the new row; nothing here sets
    // it.
    return progs->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
}

// Adds one rights row, for a user or a profile depending on table and ownerField, which have to
// belong together. A refusal gets a row of its own with AUTHORIZED false.
void addRight(odb::Table *table, const char *ownerField, int ownerId, int menuId, bool authorized)
{
    table->append();
    table->fieldByName(QLatin1String(ownerField))->setAsInteger(ownerId);
    table->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menuId);
    table->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(authorized);
    table->post();
}

int addProfile()
{
    odb::Table *profiles = Users->tblProfiles;
    const QString description = QStringLiteral("Demonstração");
    // An existing profile is reused as it is, without resetting its settings.
    if (profiles->findKey({description}))
        return profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
    profiles->append();
    profiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->setAsString(description);
    profiles->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->setAsInteger(1);
    profiles->fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->setAsBoolean(false);
    profiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->setAsInteger(90);
    profiles->post();
    return profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
}

int addUser(const QString &name, const QString &password, int profileId)
{
    odb::Table *users = Users->tblUsers;
    // The password is prepared before the row exists, and the row takes just its reference. Keep
    // needs the user's id, so it has to wait until the row is posted.
    const PasswordVault::Prepared hashed = PasswordVault::Prepare(users->database()->store(), password);
    users->append();
    users->fieldByName(QStringLiteral("USER_NAME"))->setAsString(name);
    users->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(QStringLiteral("Usuário de demonstração"));
    users->fieldByName(QStringLiteral("USER_PWD"))->setAsString(hashed.reference);
    users->fieldByName(QStringLiteral("LAST_PWD_CHANGE"))->setAsDate(QDate::currentDate());
    users->fieldByName(QStringLiteral("PROFILE_ID"))->setAsInteger(profileId);
    users->post();
    const int userId = users->fieldByName(QStringLiteral("USER_ID"))->asInteger();
    PasswordVault::Keep(users->database()->store(), userId, hashed);
    return userId;
}

} // namespace

bool seedDemoUser(QMenuBar *menu, const QString &name, const QString &password)
{
    // Tested before the transaction starts, so a second run leaves the store unchanged.
    if (Users->tblUsers->findKey({name}))
        return false;
    QList<const QAction *> items;
    for (const QAction *top : MenuItem::topLevel(menu))
        collect(top, true, items);

    odb::Database *database = Users->tblUsers->database();
    database->startTransaction();
    try {
        const int profileId = addProfile();
        const int userId = addUser(name, password, profileId);
        for (const QAction *item : items) {
            const int menuId = registerItem(item);
            // User and profile get the same grant for an item. Unlike the registry lookup, this
            // comparison minds upper and lower case.
            const bool granted = ClerkRights.contains(MenuItem::name(item));
            addRight(Users->tblUAccess, "USER_ID", userId, menuId, granted);
            addRight(Users->tblPAccess, "PROF_ID", profileId, menuId, granted);
        }
        database->commit();
    } catch (...) {
        // An exception can leave a table in the middle of an insert. Cancelling puts the shared
        // tables back out of edit state before the rollback withdraws what was posted.
        for (odb::Table *t : {Users->tblUsers, Users->tblProfiles, Users->tblProgs,
                              Users->tblUAccess, Users->tblPAccess}) {
            if (t->state() == odb::Table::State::Edit || t->state() == odb::Table::State::Insert)
                t->cancel();
        }
        database->rollback();
        throw;
    }
    return true;
}
