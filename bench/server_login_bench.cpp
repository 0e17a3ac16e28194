// Login on a server store, beside plain libpq doing the same work over the
// same connection kind: the user's row, the pending-change lookup, the
// profile, the registry and the user's rights rows, then the menu flags and
// the login's record (last login and an audit event in one transaction).
// Registered only when a server is reachable (the PG* variables, as inside
// pg_virtualenv): each store is a schema of its own, dropped at the end.
#include "benchmenu.h"
#include "pgplain.h"
#include "ratio.h"

#include "component/menuauthorization.h"
#include "component/menuitem.h"
#include "component/ostrel.h"
#include "store/passwordhash.h"
#include "tests/support/tempstore.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSysInfo>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

const QString LoginUser = QStringLiteral("u000500");
const QString LoginPassword = QStringLiteral("senha500");

// The reference USER_PWD of user i holds.
QString ref(int i) { return QStringLiteral("~H~%1").arg(i, 17, 10, QLatin1Char('0')); }

struct Fixture {
    std::unique_ptr<TempStore> store;
    std::unique_ptr<QMainWindow> window;
    TOstrel *component = nullptr;
    std::unique_ptr<bench::PgPlain> plain;
    int items = 0;

    explicit Fixture(int itemCount) : items(itemCount)
    {
        qputenv("OSTREL_TEST_SERVER", "1");
        store = std::make_unique<TempStore>();
        qunsetenv("OSTREL_TEST_SERVER");
        plain = std::make_unique<bench::PgPlain>(store->dir(), store->tablePassword());
        fill();
        window = std::make_unique<QMainWindow>();
        bench::buildMenu(window->menuBar(), items);
        component = new TOstrel(window.get());
        component->setObjectName(QStringLiteral("Ostrel1"));
        component->SetDatabaseName(QStringLiteral("dbServerLoginBench%1").arg(items));
        component->SetDatabaseDir(store->dir());
        component->SetPassword(store->tablePassword());
        component->FinishLoading();
        component->SetOnLogin([](QString &name, QString &password, int &result) {
            name = LoginUser;
            password = LoginPassword;
            result = mrOk;
        });
        if (!component->Login())
            throw std::runtime_error("bench login failed");
    }

    // 1000 users of one profile, the registry of every item and the rights
    // rows of the users around the one who logs in, made on the server.
    void fill()
    {
        bench::PgPlain &p = *plain;
        p.exec("BEGIN");
        p.exec("INSERT INTO profiles (PROF_DESCRIPTION, PROF_ID, INTERVAL_CHANGE_PWD, MUST_CHANGE_PWD,"
               " HIDE_DISABLE_MENU) VALUES ('Bench', 1, 30, 0, 1)");
        p.prepare("fill_user", "INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, LAST_PWD_CHANGE,"
                          " USER_EXPIRE, USER_ACTIVE, PROFILE_ID) VALUES ($1, $1, $2, $3, $4, 0, 1, 1)");
        const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
        for (int i = 0; i < 1000; ++i) {
            const QString name = QStringLiteral("u%1").arg(i, 6, 10, QLatin1Char('0'));
            p.run("fill_user", {name.toUtf8(), ref(i).toUtf8(), QByteArray::number(i + 2), today});
        }
        // The passwords' hashes: the one who logs in has hers at the
        // default cost, the others share one cheap hash.
        const QByteArray filler = PasswordHash::Hash(QStringLiteral("filler"), PasswordHash::MinCost).toUtf8();
        const QByteArray loginHash = PasswordHash::Hash(LoginPassword, PasswordHash::DefaultCost).toUtf8();
        p.prepare("fill_hash", "INSERT INTO pwdhash (PWD_REF, USER_ID, HASH, SET_AT) VALUES ($1, $2, $3, $4)");
        for (int i = 0; i < 1000; ++i)
            p.run("fill_hash", {ref(i).toUtf8(), QByteArray::number(i + 2), i == 500 ? loginHash : filler, today});
        const QByteArray n = QByteArray::number(items);
        p.exec("INSERT INTO progs (MENU_NAME, MENU_ID, MENU_CAPTION) SELECT 'i' || g, g + 1, 'i' || g"
               " FROM generate_series(0, " + n + " - 1) g");
        p.exec("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED) SELECT u + 2, g + 1, (g + u) % 2"
               " FROM generate_series(490, 510) u, generate_series(0, " + n + " - 1) g ORDER BY u, g");
        p.exec("COMMIT");
        p.exec("ANALYZE users, profiles, progs, uaccess");
    }
};

std::unique_ptr<Fixture> &current()
{
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}

void releaseAtExit()
{
    if (current()) {
        (void)current()->window.release();
        current().reset();
    }
}

Fixture &fixture(int items)
{
    if (!current() || current()->items != items) {
        current().reset();
        bench::takeHostSlot([] { current().reset(); });
        current() = std::make_unique<Fixture>(items);
        static const bool hooked = (qAddPostRoutine(releaseAtExit), true);
        (void)hooked;
    }
    return *current();
}

void ours_server_login(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        if (!f.component->Login())
            state.SkipWithError("login failed");
    }
}

void plain_server_login(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    bench::PgPlain &p = *f.plain;
    p.prepare("user", "SELECT USER_PWD, USER_ID, USER_ACTIVE, PROFILE_ID FROM users WHERE USER_NAME = $1");
    p.prepare("hash", "SELECT HASH FROM pwdhash WHERE PWD_REF = $1");
    p.prepare("must", "SELECT 1 FROM pwdchange WHERE USER_ID = $1");
    p.prepare("profile", "SELECT PROF_DESCRIPTION, HIDE_DISABLE_MENU FROM profiles WHERE PROF_ID = $1");
    p.prepare("registry", "SELECT MENU_NAME, MENU_ID FROM progs");
    p.prepare("rights", "SELECT MENU_ID, AUTHORIZED FROM uaccess WHERE USER_ID = $1 ORDER BY rowid");
    p.prepare("last", "UPDATE accstate SET FAILURES = 0, FIRST_FAILURE = NULL, LOCKED_UNTIL = NULL,"
                      " LAST_LOGIN = $2, LAST_WORKSTATION = $3 WHERE USER_NAME = $1");
    p.prepare("event", "INSERT INTO events (EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL)"
                       " VALUES ($1, $2, $3, $4, 'LoginSucceeded', '')");
    QMenuBar *menu = f.window->menuBar();
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray osUser = qgetenv("USER");
    for (auto _ : state) {
        const bench::PgResult user = p.run("user", {LoginUser.toUtf8()});
        if (PQntuples(user.get()) != 1) {
            state.SkipWithError("no user");
            break;
        }
        // The same one-way verification ours does.
        const bench::PgResult hash = p.run("hash", {bench::PgPlain::text(user, 0, 0).toUtf8()});
        const bool match = PQntuples(hash.get()) == 1
            && PasswordHash::Verify(bench::PgPlain::text(hash, 0, 0), LoginPassword);
        const QByteArray userId = PQgetvalue(user.get(), 0, 1);
        const QByteArray profileId = PQgetvalue(user.get(), 0, 3);
        p.run("must", {userId});
        const bench::PgResult profile = p.run("profile", {profileId});
        const int hide = PQntuples(profile.get()) ? bench::PgPlain::integer(profile, 0, 1) : 0;
        QHash<QString, int> menuIds;
        const bench::PgResult registry = p.run("registry", {});
        for (int r = 0; r < PQntuples(registry.get()); ++r)
            menuIds.insert(bench::PgPlain::text(registry, r, 0), bench::PgPlain::integer(registry, r, 1));
        QHash<int, bool> byId;
        const bench::PgResult rights = p.run("rights", {userId});
        for (int r = 0; r < PQntuples(rights.get()); ++r) {
            const int id = bench::PgPlain::integer(rights, r, 0);
            if (!byId.contains(id))
                byId.insert(id, bench::PgPlain::integer(rights, r, 1) != 0);
        }
        QHash<QString, bool> allowed;
        for (auto it = menuIds.constBegin(); it != menuIds.constEnd(); ++it)
            allowed.insert(it.key(), byId.value(it.value(), false));
        benchmark::DoNotOptimize(match);
        bench::applyRights(menu, allowed, hide);
        const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(19).toUtf8();
        p.exec("BEGIN");
        p.run("last", {LoginUser.toUtf8(), now, host});
        p.run("event", {now, host, osUser, LoginUser.toUtf8()});
        p.exec("COMMIT");
    }
}

const bool registered = [] {
    if (!bench::serverReachable())
        return false;
    for (int items : {300, 1000}) {
        for (const char *side : {"ours_", "plain_"}) {
            benchmark::RegisterBenchmark((std::string(side) + "server_login_" + std::to_string(items)).c_str(),
                                         side[0] == 'o' ? ours_server_login : plain_server_login)
                ->Arg(items)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
