/*
 * Builds a temporary store filled with users and profiles, opens the administration module and
 * window on it, and times two of the window's operations. The constructor goes from store to
 * database, rows, module tables, menu and window, each stage using the one before. The module and
 * window are reached through the globals Users and UsersAdministration, so activate() must run
 * before a fixture is used when another may have set them. The benchmark functions then drive that
 * window with the fixture's menu.
 */
#include "adminfixture.h"

#include "admin/accesstree.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/serverpassword.h"

#include <QAction>
#include <QMenu>

namespace bench {

// Each menu comes directly before its own items (mMenu0, mItem0_0, mItem0_1 and so on); the
// constructor relies on this order to know which submenu an item belongs to.
QList<QPair<QString, QString>> adminItems()
{
    QList<QPair<QString, QString>> items;
    for (int m = 0; m < AdminMenus; ++m) {
        items.append({QStringLiteral("mMenu%1").arg(m), QStringLiteral("Menu %1").arg(m)});
        for (int i = 0; i < AdminItemsPerMenu; ++i)
            items.append({QStringLiteral("mItem%1_%2").arg(m).arg(i), QStringLiteral("Item %1-%2").arg(m).arg(i)});
    }
    return items;
}

AdminFixture::AdminFixture(bool onServer)
{
    ServerPassword::Install();
    // The variable is set only while the TempStore is constructed, then removed, so a fixture made
    // later in the same process does not inherit it.
    if (onServer)
        qputenv("OSTREL_TEST_SERVER", "1");
    m_store = std::make_unique<TempStore>();
    qunsetenv("OSTREL_TEST_SERVER");
    odb::Session::instance().addPassword(m_store->scrambledPassword());
    m_databaseName = onServer ? QStringLiteral("dbServerAdminBench") : QStringLiteral("dbAdminBench");
    m_database = std::make_unique<odb::Database>();
    m_database->setDatabaseName(m_databaseName);
    m_database->setDriverName(QStringLiteral("STANDARD"));
    m_database->setParams({QStringLiteral("PATH=") + m_store->dir()});
    m_database->open();

    // The same statements on both kinds of store; numbers only, no text
    // from outside.
    m_database->startTransaction();
    // The recursion starts at 2 and ends at AdminUsers, naming user 2 "u10002". Profiles cycle
    // through 0 to AdminProfiles: with 20 profiles, user 20 gets 20, user 21 gets 0, which matches
    // no profile inserted below, and user 22 gets 1.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                        " INSERT INTO users (USER_NAME, REAL_NAME, USER_ID, USER_ACTIVE, USER_EXPIRE, PROFILE_ID)"
                        " SELECT 'u' || (10000 + i), 'u' || (10000 + i), i, 1, 0, i % %2 FROM n")
             .arg(AdminUsers)
             .arg(AdminProfiles + 1));
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                        " INSERT INTO profiles (PROF_DESCRIPTION, PROF_ID, INTERVAL_CHANGE_PWD, MUST_CHANGE_PWD,"
                        " HIDE_DISABLE_MENU) SELECT 'Perfil ' || i, i, 30, 1, 1 FROM n")
             .arg(AdminProfiles));
    m_database->commit();

    m_module = std::make_unique<TUsers>();
    m_module->setDatabaseName(m_databaseName);
    for (odb::Table *table : {m_module->tblProfiles, m_module->tblUsers, m_module->tblProgs, m_module->tblHistory,
                              m_module->tblUAccess, m_module->tblPAccess})
        table->open();

    QMenu *sub = nullptr;
    for (const auto &item : adminItems()) {
        if (item.first.startsWith(QLatin1String("mMenu"))) {
            sub = new QMenu(item.second, &m_menu);
            sub->setObjectName(item.first);
            m_menu.addMenu(sub);
        } else {
            auto *action = new QAction(item.second, sub);
            action->setObjectName(item.first);
            sub->addAction(action);
        }
    }
    // Called twice: Users must point to the module before the window is constructed, and
    // UsersAdministration can be set only once the window exists.
    activate();
    m_window = std::make_unique<TUsersAdministration>();
    activate();
}

AdminFixture::~AdminFixture() = default;

void AdminFixture::activate()
{
    Users = m_module.get();
    UsersAdministration = m_window.get();
}

// Users and profiles stay, so the next Prepare() has every item to register again for the same
// owners.
void AdminFixture::emptyRegistry()
{
    m_database->startTransaction();
    exec(QStringLiteral("DELETE FROM progs"));
    exec(QStringLiteral("DELETE FROM uaccess"));
    exec(QStringLiteral("DELETE FROM paccess"));
    m_database->commit();
}

void AdminFixture::exec(const QString &sql)
{
    m_database->store().exec(sql);
}

void openOnEmptyRegistry(benchmark::State &state, AdminFixture &fixture)
{
    for (auto _ : state) {
        state.PauseTiming();
        fixture.emptyRegistry();
        state.ResumeTiming();
        fixture.window().Prepare(&fixture.menu());
    }
    // Checked after the loop, outside the timing, so that a run that built an incomplete tree
    // reports an error instead of a figure.
    if (fixture.window().MenuItems->nodes().size() != AdminNodes)
        state.SkipWithError("wrong tree");
}

void loadUserRights(benchmark::State &state, AdminFixture &fixture)
{
    fixture.window().Prepare(&fixture.menu());
    // Names are "u" plus 10000 plus the identifier, so this finds the row whose USER_ID is
    // AdminLoadedUser.
    fixture.module().tblUsers->findKey({QStringLiteral("u%1").arg(10000 + AdminLoadedUser)});
    for (auto _ : state)
        fixture.window().DataChange(fixture.module().dsUsers);
    if (fixture.window().MenuItems->nodes().size() != AdminNodes)
        state.SkipWithError("wrong tree");
}

} // namespace bench
