// The administration window beside plain prepared SQL on the same store:
// - admin_call: Call's registry synchronisation on an empty registry, with
//   300 menu items, 500 users and 20 profiles (300 registry rows, 150,000
//   user rights rows and 6,000 profile rights rows), and the pruning pass,
//   beside plain SQL doing the same in one transaction;
// - admin_load_user: loading one user's rights into a tree of 300 nodes,
//   beside the best plain SQL reading the same states.
#include "adminfixture.h"
#include "plainsqlite.h"
#include "ratio.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QVector>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// A raw SQLCipher connection to the store, for the plain-SQL side.
using Plain = bench::PlainSqlite;
using bench::bindText;
using bench::columnText;

// The file store's figures: the fixture and a raw connection to its store.
struct Fixture {
    bench::AdminFixture admin{false};
    Plain plain{admin.store().dir(), admin.store().scrambledPassword()};
};

// Made at first use and let go before the application object goes: the
// window's timers need it.
Fixture &fixture()
{
    static std::unique_ptr<Fixture> f;
    if (!f) {
        f = std::make_unique<Fixture>();
        qAddPostRoutine([] { f.reset(); });
    }
    f->admin.activate();
    return *f;
}

// ---- Call on an empty registry

void ours_admin_call(benchmark::State &state)
{
    bench::openOnEmptyRegistry(state, fixture().admin);
}
BENCHMARK(ours_admin_call)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rows with prepared statements, all in one transaction: per item
// it finds the item by name, computes its identifier, stores it and one
// rights row per user and per profile; then the pass over the registry.
void plain_admin_call(benchmark::State &state)
{
    Fixture &f = fixture();
    Plain &p = f.plain;
    sqlite3_stmt *find = p.prepare(
        "SELECT MENU_ID, MENU_CAPTION FROM progs WHERE MENU_NAME = ?1 COLLATE NOCASE");
    sqlite3_stmt *maxId = p.prepare("SELECT MAX(MENU_ID) FROM progs");
    sqlite3_stmt *insertItem =
        p.prepare("INSERT INTO progs (MENU_NAME, MENU_ID, MENU_CAPTION) VALUES (?1, ?2, ?3)");
    sqlite3_stmt *users = p.prepare("SELECT USER_ID FROM users ORDER BY USER_NAME");
    sqlite3_stmt *profiles = p.prepare("SELECT PROF_ID FROM profiles ORDER BY PROF_DESCRIPTION");
    sqlite3_stmt *insertUser =
        p.prepare("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED) VALUES (?1, ?2, 0)");
    sqlite3_stmt *insertProfile =
        p.prepare("INSERT INTO paccess (PROF_ID, MENU_ID, AUTHORIZED) VALUES (?1, ?2, 0)");
    sqlite3_stmt *all = p.prepare("SELECT MENU_NAME FROM progs ORDER BY MENU_NAME");

    auto registerItem = [&](const QString &name, const QString &caption) {
        bindText(find, 1, name);
        const bool found = sqlite3_step(find) == SQLITE_ROW;
        sqlite3_reset(find);
        if (!found) {
            sqlite3_step(maxId);
            const int id = sqlite3_column_int(maxId, 0) + 1;
            sqlite3_reset(maxId);
            bindText(insertItem, 1, name);
            sqlite3_bind_int(insertItem, 2, id);
            bindText(insertItem, 3, caption);
            sqlite3_step(insertItem);
            sqlite3_reset(insertItem);
            while (sqlite3_step(users) == SQLITE_ROW) {
                sqlite3_bind_int(insertUser, 1, sqlite3_column_int(users, 0));
                sqlite3_bind_int(insertUser, 2, id);
                sqlite3_step(insertUser);
                sqlite3_reset(insertUser);
            }
            sqlite3_reset(users);
            while (sqlite3_step(profiles) == SQLITE_ROW) {
                sqlite3_bind_int(insertProfile, 1, sqlite3_column_int(profiles, 0));
                sqlite3_bind_int(insertProfile, 2, id);
                sqlite3_step(insertProfile);
                sqlite3_reset(insertProfile);
            }
            sqlite3_reset(profiles);
        }
    };

    const QList<QPair<QString, QString>> items = bench::adminItems();
    for (auto _ : state) {
        state.PauseTiming();
        f.admin.emptyRegistry();
        state.ResumeTiming();
        p.exec("BEGIN IMMEDIATE");
        for (const auto &item : items)
            registerItem(item.first, item.second);
        while (sqlite3_step(all) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(all, 0));
        sqlite3_reset(all);
        p.exec("COMMIT");
    }
}
BENCHMARK(plain_admin_call)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- One user's rights into a tree of 300 nodes

void ours_admin_load_user(benchmark::State &state)
{
    bench::loadUserRights(state, fixture().admin);
}
BENCHMARK(ours_admin_load_user)->Unit(benchmark::kMillisecond);

// The same result with the best plain SQL: the registry's names, captions
// and identifiers, and the user's rights rows in table order (its first row
// for an item decides), two statements in one read transaction; then each
// node of the tree takes its state from its name and caption. The states
// are decided, not drawn: drawing them is the window's own work. (One
// statement joining the two, with a sub-select per registry row, is
// slower.)
void plain_admin_load_user(benchmark::State &state)
{
    Plain &p = fixture().plain;
    sqlite3_stmt *registry = p.prepare("SELECT MENU_NAME, MENU_ID, MENU_CAPTION FROM progs");
    sqlite3_stmt *rights = p.prepare(
        "SELECT MENU_ID, AUTHORIZED FROM uaccess WHERE USER_ID = ?1 ORDER BY rowid");
    const QList<QPair<QString, QString>> nodes = bench::adminItems();
    QVector<int> states(nodes.size());
    for (auto _ : state) {
        p.exec("BEGIN");
        QHash<QString, QPair<int, QString>> items; // identifier and caption
        while (sqlite3_step(registry) == SQLITE_ROW)
            items.insert(columnText(registry, 0), {sqlite3_column_int(registry, 1), columnText(registry, 2)});
        sqlite3_reset(registry);
        QHash<int, bool> authorized;
        sqlite3_bind_int(rights, 1, bench::AdminLoadedUser);
        while (sqlite3_step(rights) == SQLITE_ROW) {
            const int id = sqlite3_column_int(rights, 0);
            if (!authorized.contains(id))
                authorized.insert(id, sqlite3_column_int(rights, 1) != 0);
        }
        sqlite3_reset(rights);
        p.exec("COMMIT");
        for (int i = 0; i < nodes.size(); ++i) {
            const auto item = items.constFind(nodes.at(i).first);
            if (item == items.constEnd() || item->second != nodes.at(i).second) {
                states[i] = 0;
                continue;
            }
            const auto right = authorized.constFind(item->first);
            states[i] = right == authorized.constEnd() ? -1 : right.value() ? 1 : 2;
        }
        benchmark::DoNotOptimize(states.data());
    }
}
BENCHMARK(plain_admin_load_user)->Unit(benchmark::kMillisecond);

} // namespace
