// ostrelsessionbench: how fast an administrator's change reaches running
// workstations, and what waiting workstations cost. Each workstation is a
// process of its own (tests/component/workstationchild.cpp), offscreen,
// logged in as one user; it stamps every new menu state with its clock, so
// the time from the administrator's commit to the new menu is read from
// the two clocks of one machine.
//
//   ostrelsessionbench [--changes N] [--idle-seconds S] [--runs R]
//                      [--workstations W] [--load-idle-seconds S] [--only-load]
//
// Figures, per store (the file store; the server store when the PG*
// variables name a server, as inside pg_virtualenv):
//   propagation  N rights changes, each after a random pause: p50, p99, max;
//   idle         CPU time of a logged-in workstation waiting S seconds with
//                nothing changing, per minute and as a share of one core;
//   load         (server, W > 0; OSTREL_BENCH_WORKSTATIONS sets W too) W
//                workstations logging in at once: time until all are in;
//                one rights change: time until the last shows it; the
//                server's CPU and the keep-alive writes per second while
//                they wait. Each holds two connections: run the server
//                with max_connections above 2 W (pg_virtualenv -o
//                max_connections=500).
// Every figure is printed per run and as min/median/max over the runs.
#include "component/ostrel.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/serverpassword.h"
#include "tests/component/workstationprocess.h"
#include "tests/support/tempstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <libpq-fe.h>
#include <unistd.h>

namespace {

const QString User = QStringLiteral("ana");
const QString Password = QStringLiteral("pw");
const QString DatabaseName = QStringLiteral("dbSessionBench");
constexpr int WaitMs = 60000;

qint64 microsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::max(0.0, std::ceil(p / 100.0 * double(values.size())) - 1));
    return values[std::min(index, values.size() - 1)];
}

// The figures of all runs: name -> one value per run.
std::map<std::string, std::vector<double>> figures;
void record(const QString &name, double value, const char *unit)
{
    figures[(name + QLatin1Char(' ') + QLatin1String(unit)).toStdString()].push_back(value);
    print(QStringLiteral("  %1 %2 %3").arg(name).arg(value, 0, 'f', 3).arg(QLatin1String(unit)));
}

// A fresh store with ana (and the load case's clerks), the menu items of
// the workstation and their rights: actNew and actCut granted, actOpen and
// actCopy refused.
struct BenchStore {
    std::unique_ptr<TempStore> temp;
    std::unique_ptr<odb::Store> admin;
    int anaId = 0;
    int actNewId = 0;
    bool newGranted = true; // ana's right to actNew as stored now

    BenchStore(bool onServer, int clerks)
    {
        if (onServer)
            qputenv("OSTREL_TEST_SERVER", "1");
        temp = std::make_unique<TempStore>();
        qunsetenv("OSTREL_TEST_SERVER");
        seed(clerks);
        admin = odb::Store::open(temp->dir(), {Scrambler::Scramble(temp->tablePassword())});
    }

    // ana and clerks w1..wN, each with the same rights rows; one
    // transaction.
    void seed(int clerks)
    {
        ServerPassword::Install();
        odb::Session::instance().addPassword(temp->scrambledPassword());
        odb::Database database;
        database.setDatabaseName(DatabaseName);
        database.setDriverName(QStringLiteral("STANDARD"));
        database.setParams({QStringLiteral("PATH=") + temp->dir()});
        database.open();
        TUsers users;
        Users = &users;
        users.setDatabaseName(DatabaseName);
        const QList<odb::Table *> tables{users.tblProfiles, users.tblUsers, users.tblProgs, users.tblUAccess};
        for (odb::Table *table : tables)
            table->open();
        database.startTransaction();
        QList<QPair<int, bool>> items; // menu id, granted
        for (const char *name : {"mnuFile", "actNew", "actOpen", "mnuEdit", "actCut", "actCopy"}) {
            odb::Table *p = users.tblProgs;
            p->append();
            p->fieldByName(QStringLiteral("MENU_NAME"))->setAsString(QLatin1String(name));
            p->fieldByName(QStringLiteral("MENU_CAPTION"))->setAsString(QLatin1String(name));
            p->post();
            const int menuId = p->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
            if (QByteArray(name) == "actNew")
                actNewId = menuId;
            items.append({menuId, QByteArray(name) != "actOpen" && QByteArray(name) != "actCopy"});
        }
        QStringList names{User};
        for (int i = 1; i <= clerks; ++i)
            names << clerk(i);
        for (const QString &name : names) {
            odb::Table *u = users.tblUsers;
            odb::Store &kept = u->database()->store();
            const PasswordVault::Prepared password = PasswordVault::Prepare(kept, Password);
            u->append();
            u->fieldByName(QStringLiteral("USER_NAME"))->setAsString(name);
            u->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(name);
            u->fieldByName(QStringLiteral("USER_PWD"))->setAsString(password.reference);
            u->fieldByName(QStringLiteral("USER_ACTIVE"))->setAsBoolean(true);
            u->post();
            const int userId = u->fieldByName(QStringLiteral("USER_ID"))->asInteger();
            PasswordVault::Keep(kept, userId, password);
            if (name == User)
                anaId = userId;
            for (const auto &item : items) {
                odb::Table *a = users.tblUAccess;
                a->append();
                a->fieldByName(QStringLiteral("USER_ID"))->setAsInteger(userId);
                a->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(item.first);
                a->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(item.second);
                a->post();
            }
        }
        database.commit();
        for (odb::Table *table : tables)
            table->close();
        Users = nullptr;
        database.close();
    }

    static QString clerk(int i) { return QStringLiteral("w%1").arg(i); }

    // Grants or refuses actNew to ana, or to everyone: the administrator's
    // commit, one statement.
    void setNew(bool granted, bool everyone = false)
    {
        newGranted = granted;
        admin->write([&] {
            admin->exec(QStringLiteral("UPDATE UAccess SET AUTHORIZED = %1 WHERE MENU_ID = %2%3")
                            .arg(granted ? 1 : 0)
                            .arg(actNewId)
                            .arg(everyone ? QString() : QStringLiteral(" AND USER_ID = %1").arg(anaId)));
        });
    }

    // A workstation logged in as user.
    std::unique_ptr<WorkstationProcess> start(const QString &program, const QString &user = User) const
    {
        return std::make_unique<WorkstationProcess>(
            program, QStringList{temp->dir(), temp->tablePassword(), user, Password});
    }
};

// Whether a "MENU <µs> actNew=E,..." line shows actNew usable (granted) or
// not (refused: greyed or hidden, as ana's profile says).
bool showsNew(const QString &line, bool granted)
{
    return line.startsWith(QLatin1String("MENU ")) && line.contains(QLatin1String("actNew=E")) == granted;
}
qint64 stamp(const QString &line) { return line.section(QLatin1Char(' '), 1, 1).toLongLong(); }

bool waitReady(WorkstationProcess &ws)
{
    return !ws.waitForPrefix(QStringLiteral("READY "), WaitMs).isEmpty()
        && !ws.waitForPrefix(QStringLiteral("MENU "), WaitMs).isEmpty();
}

// CPU time (user + system) the workstation has used, in µs.
qint64 cpuOf(WorkstationProcess &ws)
{
    ws.send("usage");
    const QString line = ws.waitForPrefix(QStringLiteral("USAGE "), WaitMs);
    return line.section(QLatin1Char(' '), 1, 1).toLongLong() + line.section(QLatin1Char(' '), 2, 2).toLongLong();
}

void propagation(BenchStore &store, const QString &program, const QString &kind, int changes)
{
    auto ws = store.start(program);
    if (!waitReady(*ws)) {
        print(QStringLiteral("  %1: the workstation did not log in: %2").arg(kind, ws->errors()));
        return;
    }
    // A pause of random length before each change, so that the changes
    // fall anywhere between the file store's checks.
    const int pauseMs = kind == QLatin1String("file") ? 1000 : 100;
    std::vector<double> ms;
    for (int i = 0; i < changes; ++i) {
        QThread::msleep(QRandomGenerator::global()->bounded(pauseMs));
        const bool granted = !store.newGranted;
        const qint64 before = microsNow();
        store.setNew(granted);
        const QString line = ws->waitFor([granted](const QString &l) { return showsNew(l, granted); }, WaitMs,
                                         ws->lines().size());
        if (line.isEmpty()) {
            print(QStringLiteral("  %1: change %2 never arrived").arg(kind).arg(i));
            return;
        }
        ms.push_back(double(stamp(line) - before) / 1000.0);
    }
    record(kind + QStringLiteral(" propagation p50"), percentile(ms, 50), "ms");
    record(kind + QStringLiteral(" propagation p99"), percentile(ms, 99), "ms");
    record(kind + QStringLiteral(" propagation max"), percentile(ms, 100), "ms");
}

void idleCost(BenchStore &store, const QString &program, const QString &kind, int seconds)
{
    auto ws = store.start(program);
    if (!waitReady(*ws))
        return;
    QThread::msleep(500); // past the login's own work
    const qint64 cpuBefore = cpuOf(*ws);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(seconds);
    const qint64 cpu = cpuOf(*ws) - cpuBefore;
    const double wallUs = double(wall.nsecsElapsed()) / 1000.0;
    record(kind + QStringLiteral(" idle cpu"), double(cpu) / 1000.0 * 60e6 / wallUs, "ms/min");
    record(kind + QStringLiteral(" idle share"), double(cpu) / wallUs * 100.0, "%core");
}

// --- The server's side: its processes' CPU and its counters. ------------

PGconn *serverAdministrator()
{
    PGconn *conn = PQconnectdb("");
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

QString scalar(PGconn *conn, const char *sql)
{
    PGresult *r = PQexec(conn, sql);
    const QString value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                                                                               : QString();
    PQclear(r);
    return value;
}

// The server's main process, from the pid file in its data directory.
qint64 postmasterPid(PGconn *conn)
{
    QFile pid(scalar(conn, "SHOW data_directory") + QStringLiteral("/postmaster.pid"));
    return pid.open(QIODevice::ReadOnly) ? pid.readLine().trimmed().toLongLong() : 0;
}

// CPU ticks (user + system) of the postmaster whose pid is given and of
// its children, from /proc.
qint64 serverTicks(qint64 postmaster)
{
    qint64 ticks = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis: state, ppid, ...
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13)
            continue;
        if (entry.toLongLong() != postmaster && f.at(1).toLongLong() != postmaster)
            continue;
        ticks += f.at(11).toLongLong() + f.at(12).toLongLong();
    }
    return ticks;
}

void load(BenchStore &store, const QString &program, int count, int idleSeconds)
{
    PGconn *conn = serverAdministrator();
    if (!conn) {
        print(QStringLiteral("  load: no server"));
        return;
    }
    const qint64 postmaster = postmasterPid(conn);
    const QString schema = store.temp->dir().section(QLatin1Char('@'), 0, 0).section(QLatin1Char('/'), -1);
    const QByteArray updates =
        QStringLiteral("SELECT n_tup_upd FROM pg_stat_user_tables WHERE schemaname = '%1' AND relname = 'sessions'")
            .arg(schema)
            .toUtf8();

    store.setNew(true, true); // everyone starts with actNew granted
    QElapsedTimer clock;
    clock.start();
    const qint64 started = microsNow();
    std::vector<std::unique_ptr<WorkstationProcess>> stations;
    // One clerk per workstation: simultaneous logins of one account would
    // count against its lockout as guesses do.
    for (int i = 1; i <= count; ++i)
        stations.push_back(store.start(program, BenchStore::clerk(i)));
    int ready = 0;
    int retries = 0;
    qint64 lastMenu = started; // the latest first menu, by the workstations' own clocks
    QString firstFailure;
    std::vector<WorkstationProcess *> in;
    for (auto &ws : stations) {
        if (waitReady(*ws)) {
            in.push_back(ws.get());
            lastMenu = qMax(lastMenu, stamp(ws->lines().filter(QStringLiteral("MENU ")).first()));
        } else if (firstFailure.isEmpty())
            firstFailure = ws->lines().join(QLatin1String(" | ")) + QLatin1Char(' ') + ws->errors().trimmed();
        retries += ws->lines().filter(QStringLiteral("RETRY")).size();
    }
    ready = int(in.size());
    print(QStringLiteral("  load: all told after %1 s").arg(double(clock.elapsed()) / 1000.0));
    record(QStringLiteral("load login of %1").arg(count), double(lastMenu - started) / 1e6, "s");
    record(QStringLiteral("load logins retried on a busy store"), retries, "");
    if (ready != count)
        print(QStringLiteral("  load: only %1 of %2 logged in; the first that did not: %3")
                  .arg(ready)
                  .arg(count)
                  .arg(firstFailure));

    const qint64 before = microsNow();
    store.setNew(false, true);
    std::vector<double> ms;
    const QDeadlineTimer deadline(WaitMs); // for all of them together
    for (WorkstationProcess *ws : in) {
        const QString line = ws->waitFor([](const QString &l) { return showsNew(l, false); },
                                         int(qMax<qint64>(1, deadline.remainingTime())), ws->lines().size());
        if (!line.isEmpty())
            ms.push_back(double(stamp(line) - before) / 1000.0);
    }
    print(QStringLiteral("  load: %1 of %2 logged in showed the change").arg(ms.size()).arg(ready));
    record(QStringLiteral("load change p50"), percentile(ms, 50), "ms");
    record(QStringLiteral("load change last"), percentile(ms, 100), "ms");

    // Waiting: the server's CPU and the keep-alives written. An idle
    // connection reports its statistics within ten seconds.
    QThread::sleep(11);
    const qint64 ticksBefore = serverTicks(postmaster);
    const qint64 updatesBefore = scalar(conn, updates.constData()).toLongLong();
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(idleSeconds);
    const double seconds = double(wall.elapsed()) / 1000.0;
    const qint64 ticks = serverTicks(postmaster) - ticksBefore;
    QThread::sleep(11);
    const qint64 written = scalar(conn, updates.constData()).toLongLong() - updatesBefore;
    print(QStringLiteral("  load: server pid %1, %2 ticks, %3 session updates").arg(postmaster).arg(ticks).arg(written));
    record(QStringLiteral("load idle server cpu"), double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds * 100.0,
           "%core");
    record(QStringLiteral("load keep-alive writes"), double(written) / seconds, "/s");
    PQfinish(conn);
    stations.clear();
}

void summary()
{
    print(QStringLiteral("summary (min / median / max over runs)"));
    for (const auto &f : figures) {
        std::vector<double> v = f.second;
        std::sort(v.begin(), v.end());
        print(QStringLiteral("  %1: %2 / %3 / %4")
                  .arg(QString::fromStdString(f.first))
                  .arg(v.front(), 0, 'f', 3)
                  .arg(v[v.size() / 2], 0, 'f', 3)
                  .arg(v.back(), 0, 'f', 3));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption changes(QStringLiteral("changes"), QStringLiteral("Rights changes per store."),
                                     QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"), QStringLiteral("Idle time measured."),
                                  QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs of every figure."), QStringLiteral("R"),
                                  QStringLiteral("1"));
    const QCommandLineOption workstations(QStringLiteral("workstations"),
                                          QStringLiteral("Workstations of the load case (0: none)."),
                                          QStringLiteral("W"),
                                          qEnvironmentVariable("OSTREL_BENCH_WORKSTATIONS", QStringLiteral("0")));
    const QCommandLineOption loadIdle(QStringLiteral("load-idle-seconds"),
                                      QStringLiteral("Time the load case's workstations wait."), QStringLiteral("S"),
                                      QStringLiteral("60"));
    const QCommandLineOption child(QStringLiteral("workstation"), QStringLiteral("The workstation program."),
                                   QStringLiteral("PATH"), QStringLiteral(WORKSTATION_CHILD));
    const QCommandLineOption onlyLoad(QStringLiteral("only-load"), QStringLiteral("Only the load case."));
    parser.addOptions({changes, idle, runs, workstations, loadIdle, child, onlyLoad});
    parser.process(app);
    const QString program = parser.value(child);
    const bool server = !qEnvironmentVariableIsEmpty("PGPORT");
    for (int run = 1; run <= parser.value(runs).toInt(); ++run) {
        print(QStringLiteral("run %1").arg(run));
        for (const bool onServer : {false, true}) {
            if (parser.isSet(onlyLoad) && !onServer)
                continue;
            if (onServer && !server) {
                print(QStringLiteral("  server: no PG* variables, skipped (run inside pg_virtualenv)"));
                continue;
            }
            const QString kind = onServer ? QStringLiteral("server") : QStringLiteral("file");
            const int clerks = onServer ? parser.value(workstations).toInt() : 0;
            BenchStore store(onServer, clerks);
            if (!parser.isSet(onlyLoad)) {
                propagation(store, program, kind, parser.value(changes).toInt());
                idleCost(store, program, kind, parser.value(idle).toInt());
            }
            if (onServer && parser.value(workstations).toInt() > 0)
                load(store, program, parser.value(workstations).toInt(), parser.value(loadIdle).toInt());
        }
    }
    summary();
    return 0;
}
