// The table engine beside plain prepared SQL on the same store: storing a
// row, finding it by key, locating it by another field, and walking a
// table; and the memory a walk over a 1,000,000-row rights table needs.
#include "engineops.h"
#include "plainsqlite.h"
#include "ratio.h"

#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

const QString Password = QStringLiteral("bench\u00e9pw");
constexpr int Users = bench::EngineUsers;
constexpr int Rights = bench::EngineRights;

// A raw SQLCipher connection to a store, for the plain-SQL side.
class Plain : public bench::PlainSqlite
{
public:
    explicit Plain(const QString &dir) : PlainSqlite(dir, Password) {}
    sqlite3 *db() const { return handle(); }
};

// Reads every column of the current row into a Qt value, as a Qt
// application reading the table with plain SQL would; the engine's side
// delivers the same values through its fields.
void readRow(sqlite3_stmt *stmt)
{
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_TEXT: {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            QString value = QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
            benchmark::DoNotOptimize(value);
            break;
        }
        default:
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
        }
    }
}

// The store every figure works on: users and rights rows, one database
// connection for our side and one raw connection for the plain side.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<odb::Database> db;
    std::unique_ptr<Plain> plain;
    int posted = 0;

    Fixture()
    {
        odb::Session::instance().addPassword(Password);
        db = std::make_unique<odb::Database>();
        db->setDatabaseName("dbBench");
        db->setParams({"PATH=" + dir.path()});
        db->open();
        db->createTable(bench::engineUsersLayout("users.DB", Password));
        db->createTable(bench::engineUsersLayout("posted.DB", Password));
        db->createTable(bench::engineRightsLayout(Password));
        plain = std::make_unique<Plain>(dir.path());
        plain->exec("BEGIN");
        sqlite3_stmt *user = plain->prepare(
            "INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, LAST_PWD_CHANGE, USER_ACTIVE, PROFILE_ID)"
            " VALUES (?1, ?2, 'pw', ?3, '2024-01-02', 1, 0)");
        for (int i = 0; i < Users; ++i) {
            // Stored in a shuffled order so that key order is not rowid order.
            const int n = (i * 7919) % Users;
            const QByteArray name = bench::engineUserName(n).toUtf8();
            const QByteArray real = QStringLiteral("Person %1").arg(n).toUtf8();
            sqlite3_bind_text(user, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(user, 2, real.constData(), real.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(user, 3, n + 1);
            sqlite3_step(user);
            sqlite3_reset(user);
        }
        sqlite3_stmt *right = plain->prepare("INSERT INTO uaccess VALUES (?1, ?2, ?3)");
        for (int i = 0; i < Rights; ++i) {
            sqlite3_bind_int(right, 1, i / 100);
            sqlite3_bind_int(right, 2, i % 100);
            sqlite3_bind_int(right, 3, i % 2);
            sqlite3_step(right);
            sqlite3_reset(right);
        }
        plain->exec("COMMIT");
    }

    std::unique_ptr<odb::Table> table(const QString &name)
    {
        auto t = std::make_unique<odb::Table>();
        t->setDatabaseName("dbBench");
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

// ---- storing a row: one row per transaction on both sides

void ours_post(benchmark::State &state)
{
    bench::postRows(state, *fixture().table("posted.DB"), fixture().posted);
}
BENCHMARK(ours_post);

void plain_post(benchmark::State &state)
{
    Plain &p = *fixture().plain;
    sqlite3_stmt *insert = p.prepare("INSERT INTO posted (USER_NAME, USER_ID, USER_ACTIVE) VALUES (?1, ?2, ?3)");
    for (auto _ : state) {
        const int n = fixture().posted++;
        const QByteArray name = QStringLiteral("p%1").arg(n).toUtf8();
        p.exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(insert, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, n);
        sqlite3_bind_int(insert, 3, 1);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        p.exec("COMMIT");
    }
}
BENCHMARK(plain_post);

// ---- finding a row by its key

void ours_findKey(benchmark::State &state)
{
    bench::findKeys(state, *fixture().table("users.DB"));
}
BENCHMARK(ours_findKey);

void plain_findKey(benchmark::State &state)
{
    sqlite3_stmt *find = fixture().plain->prepare("SELECT *, rowid FROM users WHERE USER_NAME = ?1");
    int i = 0;
    for (auto _ : state) {
        const QByteArray name = bench::engineUserName(i++ % Users).toUtf8();
        sqlite3_bind_text(find, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(find) != SQLITE_ROW)
            state.SkipWithError("not found");
        readRow(find);
        sqlite3_reset(find);
    }
}
BENCHMARK(plain_findKey);

// ---- locating a row by a field that is not the key (a scan)

void ours_locate(benchmark::State &state)
{
    bench::locateRows(state, *fixture().table("users.DB"));
}
BENCHMARK(ours_locate);

void plain_locate(benchmark::State &state)
{
    sqlite3_stmt *find = fixture().plain->prepare(
        "SELECT *, rowid FROM users WHERE USER_ID = ?1 ORDER BY USER_NAME, rowid LIMIT 1");
    int i = 0;
    for (auto _ : state) {
        sqlite3_bind_int(find, 1, i++ % Users + 1);
        if (sqlite3_step(find) != SQLITE_ROW)
            state.SkipWithError("not found");
        readRow(find);
        sqlite3_reset(find);
    }
}
BENCHMARK(plain_locate);

// ---- walking a whole table, first to last

void ours_iterateKeyed(benchmark::State &state)
{
    bench::walkTable(state, *fixture().table("users.DB"), Users);
}
BENCHMARK(ours_iterateKeyed);

void plain_iterateKeyed(benchmark::State &state)
{
    sqlite3_stmt *all = fixture().plain->prepare("SELECT *, rowid FROM users ORDER BY USER_NAME, rowid");
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(all) == SQLITE_ROW) {
            readRow(all);
            ++rows;
        }
        sqlite3_reset(all);
        if (rows != Users)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(plain_iterateKeyed);

void ours_iterateRights(benchmark::State &state)
{
    bench::walkTable(state, *fixture().table("uaccess.db"), Rights);
}
BENCHMARK(ours_iterateRights);

void plain_iterateRights(benchmark::State &state)
{
    sqlite3_stmt *all = fixture().plain->prepare("SELECT *, rowid FROM uaccess ORDER BY rowid");
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(all) == SQLITE_ROW) {
            readRow(all);
            ++rows;
        }
        sqlite3_reset(all);
        if (rows != Rights)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(plain_iterateRights);

// ---- memory: a 1,000,000-row rights table walked first to last

long residentKiB(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void memory_walkMillionRights(benchmark::State &state)
{
    constexpr int Rows = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        odb::Database db;
        db.setDatabaseName("dbMillion");
        db.setParams({"PATH=" + dir.path()});
        db.open();
        db.createTable(bench::engineRightsLayout(Password));
        {
            Plain plain(dir.path());
            plain.exec("BEGIN");
            sqlite3_stmt *right = plain.prepare("INSERT INTO uaccess VALUES (?1, ?2, ?3)");
            for (int i = 0; i < Rows; ++i) {
                sqlite3_bind_int(right, 1, i / 1000);
                sqlite3_bind_int(right, 2, i % 1000);
                sqlite3_bind_int(right, 3, i % 2);
                sqlite3_step(right);
                sqlite3_reset(right);
            }
            plain.exec("COMMIT");
        }
        odb::Table rights;
        rights.setDatabaseName("dbMillion");
        rights.setTableName("uaccess.db");
        // The empty store's figure: the table open on no rows is the base.
        {
            odb::Table empty;
            empty.setDatabaseName("dbBench");
            empty.setTableName("posted.DB");
            empty.open();
        }
        rights.open();
        const QList<odb::Field *> fields = rights.fields();
        const long base = residentKiB("VmRSS:");
        // Reset the peak so that it measures the walk alone.
        QFile clear("/proc/self/clear_refs");
        const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        state.ResumeTiming();
        long rows = 0;
        long peak = base;
        for (rights.first(); !rights.eof(); rights.next()) {
            bench::readRow(fields);
            if (++rows % 65536 == 0 && !peakReset)
                peak = std::max(peak, residentKiB("VmRSS:"));
        }
        state.PauseTiming();
        if (peakReset)
            peak = residentKiB("VmHWM:");
        if (rows != Rows)
            state.SkipWithError("wrong row count");
        bench::recordMemory("walkMillionRights", double(std::max(0L, peak - base)) / 1024.0);
        state.counters["rows"] = double(rows);
        state.ResumeTiming();
    }
}
BENCHMARK(memory_walkMillionRights)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
