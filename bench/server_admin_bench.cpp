// The administration window on a server store beside plain libpq doing the
// same work (see admin_bench.cpp for the figures): Call's registry
// synchronisation on an empty registry, and one user's rights loaded into a
// tree of 300 nodes. Registered only when a server is reachable.
#include "adminfixture.h"
#include "pgplain.h"
#include "ratio.h"

#include <QCoreApplication>
#include <memory>

namespace {

struct Fixture {
    bench::AdminFixture admin{true};
    bench::PgPlain plain{admin.store().dir(), admin.store().tablePassword()};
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

void ours_server_admin_call(benchmark::State &state)
{
    bench::openOnEmptyRegistry(state, fixture().admin);
}

// In one transaction, per item: find it by name, compute its identifier,
// store it, and give every user and every profile a rights row for it with
// one statement each (as our side does); then the pass over the registry.
void plain_server_admin_call(benchmark::State &state)
{
    Fixture &f = fixture();
    bench::PgPlain &p = f.plain;
    p.prepare("find", "SELECT MENU_ID, MENU_CAPTION FROM progs WHERE lower(MENU_NAME) = lower($1)");
    p.prepare("maxId", "SELECT MAX(MENU_ID) FROM progs");
    p.prepare("item", "INSERT INTO progs (MENU_NAME, MENU_ID, MENU_CAPTION) VALUES ($1, $2, $3)");
    p.prepare("users", "INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED)"
                       " SELECT USER_ID, $1, 0 FROM users ORDER BY USER_NAME");
    p.prepare("profiles", "INSERT INTO paccess (PROF_ID, MENU_ID, AUTHORIZED)"
                          " SELECT PROF_ID, $1, 0 FROM profiles ORDER BY PROF_DESCRIPTION");
    p.prepare("all", "SELECT MENU_NAME FROM progs ORDER BY MENU_NAME");
    const QList<QPair<QString, QString>> items = bench::adminItems();
    for (auto _ : state) {
        state.PauseTiming();
        f.admin.emptyRegistry();
        state.ResumeTiming();
        p.exec("BEGIN");
        for (const auto &item : items) {
            if (PQntuples(p.run("find", {item.first.toUtf8()}).get()) > 0)
                continue;
            const bench::PgResult max = p.run("maxId", {});
            const QByteArray id = QByteArray::number(bench::PgPlain::integer(max, 0, 0) + 1);
            p.run("item", {item.first.toUtf8(), id, item.second.toUtf8()});
            p.run("users", {id});
            p.run("profiles", {id});
        }
        const bench::PgResult all = p.run("all", {});
        for (int r = 0; r < PQntuples(all.get()); ++r)
            benchmark::DoNotOptimize(bench::PgPlain::text(all, r, 0));
        p.exec("COMMIT");
    }
}

void ours_server_admin_load_user(benchmark::State &state)
{
    bench::loadUserRights(state, fixture().admin);
}

// The same reads as the file store's plain side, one statement per node:
// the registry row by name and caption, then the user's rights row.
void plain_server_admin_load_user(benchmark::State &state)
{
    bench::PgPlain &p = fixture().plain;
    p.prepare("node", "SELECT MENU_ID FROM progs WHERE MENU_NAME = $1 AND MENU_CAPTION = $2");
    p.prepare("right", "SELECT AUTHORIZED FROM uaccess WHERE USER_ID = $1 AND MENU_ID = $2");
    const QList<QPair<QString, QString>> nodes = bench::adminItems();
    const QByteArray userId = QByteArray::number(bench::AdminLoadedUser);
    for (auto _ : state) {
        p.exec("BEGIN");
        for (const auto &node : nodes) {
            const bench::PgResult item = p.run("node", {node.first.toUtf8(), node.second.toUtf8()});
            if (PQntuples(item.get()) == 0)
                continue;
            const bench::PgResult right = p.run("right", {userId, PQgetvalue(item.get(), 0, 0)});
            if (PQntuples(right.get()) > 0)
                benchmark::DoNotOptimize(bench::PgPlain::integer(right, 0, 0));
        }
        p.exec("COMMIT");
    }
}

const bool registered = [] {
    if (!bench::serverReachable())
        return false;
    benchmark::RegisterBenchmark("ours_server_admin_call", ours_server_admin_call)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("plain_server_admin_call", plain_server_admin_call)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("ours_server_admin_load_user", ours_server_admin_load_user)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain_server_admin_load_user", plain_server_admin_load_user)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
