#ifndef OSTREL_BENCH_ADMINFIXTURE_H
#define OSTREL_BENCH_ADMINFIXTURE_H

#include <benchmark/benchmark.h>

#include "admin/usersadministration.h"
#include "platform/db/database.h"
#include "store/dmOstrel.h"
#include "tests/support/tempstore.h"

#include <QMenuBar>
#include <QPair>
#include <memory>

// The administration figures' store and window, on either kind of store:
// 500 users and 20 profiles, the data module open on them, a host menu of
// 300 items (20 menus of 14 items) and an administration window.
namespace bench {

constexpr int AdminMenus = 20;
constexpr int AdminItemsPerMenu = 14;
constexpr int AdminUsers = 500; // master included
constexpr int AdminProfiles = 20;
constexpr int AdminNodes = 1 + AdminMenus * (1 + AdminItemsPerMenu);
// The user whose rights are loaded: "u" followed by 10000 + its identifier.
constexpr int AdminLoadedUser = 250;

// Every menu item's name and caption, menus before their items.
QList<QPair<QString, QString>> adminItems();

class AdminFixture
{
public:
    explicit AdminFixture(bool onServer);
    ~AdminFixture();

    // Points the window's global data module and window at this fixture's.
    void activate();
    // Empties the registry and every rights row, as before a first Call.
    void emptyRegistry();

    TempStore &store() { return *m_store; }
    TUsers &module() { return *m_module; }
    TUsersAdministration &window() { return *m_window; }
    QMenuBar &menu() { return m_menu; }

private:
    void exec(const QString &sql);

    std::unique_ptr<TempStore> m_store;
    QString m_databaseName;
    std::unique_ptr<odb::Database> m_database;
    std::unique_ptr<TUsers> m_module;
    QMenuBar m_menu;
    std::unique_ptr<TUsersAdministration> m_window;
};

// Our side of the two figures, the same on either kind of store: Call's
// registry synchronisation on an emptied registry, and loading the rights
// of AdminLoadedUser into the window's tree.
void openOnEmptyRegistry(benchmark::State &state, AdminFixture &fixture);
void loadUserRights(benchmark::State &state, AdminFixture &fixture);

} // namespace bench

#endif
