// The table engine on a server store beside plain libpq doing the same work
// on the same tables: storing a row per transaction, finding a row by key,
// locating one by another field, and walking a table first to last.
// Registered only when a server is reachable; the store is a schema of its
// own, dropped at the end.
#include "engineops.h"
#include "pgplain.h"
#include "ratio.h"

#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "store/scrambler.h"
#include "store/serverpassword.h"
#include "tests/support/testlocation.h"

#include <memory>

namespace {

// The server's password for the store's role. The session holds it
// scrambled, as the component and the setup program keep table passwords,
// and the store module's mapping unscrambles it for the server.
const QString Password = QStringLiteral("bench\u00e9pw");

// Every column of every row of a result as a Qt value: integers as numbers,
// everything else as text, as the engine's side delivers them.
void readRows(const bench::PgResult &r)
{
    for (int row = 0; row < PQntuples(r.get()); ++row) {
        for (int c = 0; c < PQnfields(r.get()); ++c) {
            const Oid type = PQftype(r.get(), c);
            if (type == 20 || type == 21 || type == 23) // int8, int2, int4
                benchmark::DoNotOptimize(bench::PgPlain::integer(r, row, c));
            else
                benchmark::DoNotOptimize(bench::PgPlain::text(r, row, c));
        }
    }
}

struct Fixture {
    std::unique_ptr<TestLocation> location;
    std::unique_ptr<odb::Database> db;
    std::unique_ptr<bench::PgPlain> plain;
    int posted = 0;

    Fixture()
    {
        qputenv("OSTREL_TEST_SERVER", "1");
        location = std::make_unique<TestLocation>(Password);
        qunsetenv("OSTREL_TEST_SERVER");
        ServerPassword::Install();
        const QString scrambled = Scrambler::Scramble(Password);
        odb::Session::instance().addPassword(scrambled);
        db = std::make_unique<odb::Database>();
        db->setDatabaseName("dbServerBench");
        db->setParams({"PATH=" + location->path()});
        db->open();
        db->createTable(bench::engineUsersLayout("users.DB", scrambled));
        db->createTable(bench::engineUsersLayout("posted.DB", scrambled));
        db->createTable(bench::engineRightsLayout(scrambled));
        plain = std::make_unique<bench::PgPlain>(location->path(), Password);
        fill();
    }

    void fill()
    {
        bench::PgPlain &p = *plain;
        p.exec("BEGIN");
        p.prepare("fill_user", "INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, LAST_PWD_CHANGE,"
                               " USER_ACTIVE, PROFILE_ID) VALUES ($1, $2, 'pw', $3, '2024-01-02', 1, 0)");
        for (int i = 0; i < bench::EngineUsers; ++i) {
            // Stored in a shuffled order so that key order is not row order.
            const int n = (i * 7919) % bench::EngineUsers;
            p.run("fill_user", {bench::engineUserName(n).toUtf8(), QStringLiteral("Person %1").arg(n).toUtf8(),
                                QByteArray::number(n + 1)});
        }
        p.exec("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED) SELECT i / 100, i % 100, i % 2"
               " FROM generate_series(0, " + QByteArray::number(bench::EngineRights - 1) + ") i ORDER BY i");
        p.exec("COMMIT");
        p.exec("ANALYZE users, uaccess");
    }

    std::unique_ptr<odb::Table> table(const QString &name)
    {
        auto t = std::make_unique<odb::Table>();
        t->setDatabaseName("dbServerBench");
        t->setTableName(name);
        t->open();
        return t;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void ours_server_post(benchmark::State &state)
{
    bench::postRows(state, *fixture().table("posted.DB"), fixture().posted);
}

void plain_server_post(benchmark::State &state)
{
    bench::PgPlain &p = *fixture().plain;
    p.prepare("post", "INSERT INTO posted (USER_NAME, USER_ID, USER_ACTIVE) VALUES ($1, $2, 1)");
    for (auto _ : state) {
        const int n = fixture().posted++;
        p.exec("BEGIN");
        p.run("post", {QStringLiteral("p%1").arg(n).toUtf8(), QByteArray::number(n)});
        p.exec("COMMIT");
    }
}

void ours_server_findKey(benchmark::State &state)
{
    bench::findKeys(state, *fixture().table("users.DB"));
}

void plain_server_findKey(benchmark::State &state)
{
    bench::PgPlain &p = *fixture().plain;
    p.prepare("findKey", "SELECT * FROM users WHERE USER_NAME = $1");
    int i = 0;
    for (auto _ : state) {
        const bench::PgResult r = p.run("findKey", {bench::engineUserName(i++ % bench::EngineUsers).toUtf8()});
        if (PQntuples(r.get()) != 1)
            state.SkipWithError("not found");
        readRows(r);
    }
}

void ours_server_locate(benchmark::State &state)
{
    bench::locateRows(state, *fixture().table("users.DB"));
}

void plain_server_locate(benchmark::State &state)
{
    bench::PgPlain &p = *fixture().plain;
    p.prepare("locate", "SELECT * FROM users WHERE USER_ID = $1 ORDER BY USER_NAME, rowid LIMIT 1");
    int i = 0;
    for (auto _ : state) {
        const bench::PgResult r = p.run("locate", {QByteArray::number(i++ % bench::EngineUsers + 1)});
        if (PQntuples(r.get()) != 1)
            state.SkipWithError("not found");
        readRows(r);
    }
}

void ours_server_iterateKeyed(benchmark::State &state)
{
    bench::walkTable(state, *fixture().table("users.DB"), bench::EngineUsers);
}

void ours_server_iterateRights(benchmark::State &state)
{
    bench::walkTable(state, *fixture().table("uaccess.db"), bench::EngineRights);
}

void plainWalk(benchmark::State &state, const QByteArray &name, const QByteArray &sql, int rows)
{
    bench::PgPlain &p = *fixture().plain;
    p.prepare(name, sql);
    for (auto _ : state) {
        const bench::PgResult r = p.run(name, {});
        readRows(r);
        if (PQntuples(r.get()) != rows)
            state.SkipWithError("wrong row count");
    }
}

void plain_server_iterateKeyed(benchmark::State &state)
{
    plainWalk(state, "keyed", "SELECT * FROM users ORDER BY USER_NAME, rowid", bench::EngineUsers);
}

void plain_server_iterateRights(benchmark::State &state)
{
    plainWalk(state, "rights", "SELECT * FROM uaccess ORDER BY rowid", bench::EngineRights);
}

const bool registered = [] {
    if (!bench::serverReachable())
        return false;
    const std::pair<const char *, void (*)(benchmark::State &)> figures[] = {
        {"ours_server_post", ours_server_post},
        {"plain_server_post", plain_server_post},
        {"ours_server_findKey", ours_server_findKey},
        {"plain_server_findKey", plain_server_findKey},
        {"ours_server_locate", ours_server_locate},
        {"plain_server_locate", plain_server_locate},
        {"ours_server_iterateKeyed", ours_server_iterateKeyed},
        {"plain_server_iterateKeyed", plain_server_iterateKeyed},
        {"ours_server_iterateRights", ours_server_iterateRights},
        {"plain_server_iterateRights", plain_server_iterateRights},
    };
    for (const auto &figure : figures)
        benchmark::RegisterBenchmark(figure.first, figure.second);
    return true;
}();

} // namespace
