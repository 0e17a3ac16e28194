// Login with the tables open, for host menus of 50, 300 and 1000 items and
// a store of 1000 users, beside plain SQL that reads the same user's row,
// profile and rights and sets the same menu flags. Two more stores show
// that a login does not grow with the store: 300 items with 100,000 users,
// and 300 items with 1000 users and 100,000 profiles.
#include "benchmenu.h"
#include "plainsqlite.h"
#include "ratio.h"

#include "component/menuauthorization.h"
#include "component/menuitem.h"
#include "component/ostrel.h"
#include "store/passwordhash.h"
#include "tests/support/tempstore.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Stores up to this many users hold a rights row per user and item; larger
// ones hold them for this many users around the one who logs in (the rest
// only make the users table large, which is what they are there for).
constexpr int RightsUsers = 1000;
const QString LoginUser = QStringLiteral("u000500");
const QString LoginPassword = QStringLiteral("senha500");

QString userName(int i)
{
    return QStringLiteral("u%1").arg(i, 6, 10, QLatin1Char('0'));
}

// A raw SQLCipher connection to the store, for the plain-SQL side.
using Plain = bench::PlainSqlite;
using bench::bindText;
using bench::columnText;

// One store, host window and component per menu size. The component is
// the process's one run-mode component, so the sizes share it and swap the
// menu bar (loading records the snapshot of the first).
// The shape of a store: menu items, users and profiles.
struct Shape {
    int items = 0;
    int users = 1000;
    int profiles = 1;
    bool operator==(const Shape &o) const
    {
        return items == o.items && users == o.users && profiles == o.profiles;
    }
};

struct Fixture {
    std::unique_ptr<TempStore> store;
    std::unique_ptr<QMainWindow> window;
    TOstrel *component = nullptr;
    std::unique_ptr<Plain> plain;
    Shape shape;
    int items = 0;

    explicit Fixture(const Shape &storeShape) : shape(storeShape), items(storeShape.items)
    {
        store = std::make_unique<TempStore>();
        fill();
        window = std::make_unique<QMainWindow>();
        bench::buildMenu(window->menuBar(), items);
        component = new TOstrel(window.get());
        component->setObjectName(QStringLiteral("Ostrel1"));
        component->SetDatabaseName(QStringLiteral("dbLoginBench%1_%2_%3")
                                       .arg(items).arg(shape.users).arg(shape.profiles));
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

    // The users (all of one profile, the one in the middle of the profiles'
    // order by name and by identifier), the registry of every item and the
    // rights rows (every other item authorized).
    void fill()
    {
        Plain p(store->dir(), store->scrambledPassword());
        p.exec("BEGIN");
        sqlite3_stmt *profileRow = p.prepare(
            "INSERT INTO profiles (PROF_DESCRIPTION, PROF_ID, INTERVAL_CHANGE_PWD,"
            " MUST_CHANGE_PWD, HIDE_DISABLE_MENU) VALUES (?1, ?2, 30, 0, 1)");
        // Names run against identifiers, so neither order finds the row early.
        for (int i = 1; i <= shape.profiles; ++i) {
            bindText(profileRow, 1, QStringLiteral("Bench %1").arg(shape.profiles + 1 - i, 6, 10, QLatin1Char('0')));
            sqlite3_bind_int(profileRow, 2, i);
            sqlite3_step(profileRow);
            sqlite3_reset(profileRow);
        }
        const int profileId = (shape.profiles + 1) / 2;
        sqlite3_stmt *user = p.prepare(
            "INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, LAST_PWD_CHANGE,"
            " USER_EXPIRE, USER_ACTIVE, PROFILE_ID) VALUES (?1, ?1, ?2, ?3, ?4, 0, 1, ?5)");
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Every password kept as the store keeps it: a reference in users
        // and its hash in pwdhash. The one who logs in has hers at the
        // default cost; the others share one cheap hash (they only make the
        // tables large: hashing 100,000 passwords would take minutes).
        sqlite3_stmt *hashRow = p.prepare(
            "INSERT INTO pwdhash (PWD_REF, USER_ID, HASH, SET_AT) VALUES (?1, ?2, ?3, ?4)");
        const QString filler = PasswordHash::Hash(QStringLiteral("filler"), PasswordHash::MinCost);
        const QString loginHash = PasswordHash::Hash(LoginPassword, PasswordHash::DefaultCost);
        for (int i = 0; i < shape.users; ++i) {
            const QString ref = QStringLiteral("~H~%1").arg(i, 17, 10, QLatin1Char('0'));
            bindText(user, 1, userName(i));
            bindText(user, 2, ref);
            sqlite3_bind_int(user, 3, i + 2);
            bindText(user, 4, today);
            sqlite3_bind_int(user, 5, profileId);
            sqlite3_step(user);
            sqlite3_reset(user);
            bindText(hashRow, 1, ref);
            sqlite3_bind_int(hashRow, 2, i + 2);
            bindText(hashRow, 3, userName(i) == LoginUser ? loginHash : filler);
            bindText(hashRow, 4, today);
            sqlite3_step(hashRow);
            sqlite3_reset(hashRow);
        }
        sqlite3_stmt *prog = p.prepare(
            "INSERT INTO progs (MENU_NAME, MENU_ID, MENU_CAPTION) VALUES (?1, ?2, ?1)");
        for (int i = 0; i < items; ++i) {
            bindText(prog, 1, QStringLiteral("i%1").arg(i));
            sqlite3_bind_int(prog, 2, i + 1);
            sqlite3_step(prog);
            sqlite3_reset(prog);
        }
        sqlite3_stmt *right = p.prepare("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED) VALUES (?1, ?2, ?3)");
        const int firstRights = qMax(0, 500 - RightsUsers / 2);
        for (int u = firstRights; u < qMin(shape.users, firstRights + RightsUsers); ++u) {
            for (int i = 0; i < items; ++i) {
                sqlite3_bind_int(right, 1, u + 2);
                sqlite3_bind_int(right, 2, i + 1);
                sqlite3_bind_int(right, 3, (i + u) % 2);
                sqlite3_step(right);
                sqlite3_reset(right);
            }
        }
        p.exec("COMMIT");
        plain = std::make_unique<Plain>(store->dir(), store->scrambledPassword());
    }
};

// The fixture of the size being measured; the previous one goes first (one
// run-mode component at a time).
std::unique_ptr<Fixture> &current()
{
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}

// At exit the QApplication goes before static objects would: the last
// window is let go with the process instead of outliving the application;
// its store directory is still removed.
void releaseAtExit()
{
    if (current()) {
        (void)current()->window.release();
        current().reset();
    }
}

Shape shapeOf(const benchmark::State &state)
{
    return {int(state.range(0)), int(state.range(1)), int(state.range(2))};
}

Fixture &fixture(const Shape &shape)
{
    if (!current() || !(current()->shape == shape)) {
        current().reset();
        bench::takeHostSlot([] { current().reset(); });
        current() = std::make_unique<Fixture>(shape);
        static const bool hooked = (qAddPostRoutine(releaseAtExit), true);
        (void)hooked;
    }
    return *current();
}

void ours_login(benchmark::State &state)
{
    Fixture &f = fixture(shapeOf(state));
    for (auto _ : state) {
        if (!f.component->Login())
            state.SkipWithError("login failed");
    }
}

// The same work in plain SQL: every row the login reads and writes, read
// and written as plain prepared statements do it best. Before the password
// is compared the attempt is counted and committed (a login killed after
// the comparison still counted it), as ours does; everything the success
// stores (the account state, the audit event, the new session and the end
// of the session the previous login left open) then goes in one more write
// transaction, where ours takes two. The reads: the directory settings,
// the name with the superuser's row, the unknown-name key (whose digest
// every attempt computes), the user's row, the profile, the second-factor
// and forced-change marks, the session settings, the registry and the
// user's rights rows; then the menu flags decided and tidied.
void plain_login(benchmark::State &state)
{
    Fixture &f = fixture(shapeOf(state));
    Plain &p = *f.plain;
    sqlite3_stmt *directory = p.prepare(
        "SELECT ENABLED, URIS, START_TLS, ALLOW_PLAIN, CA_FILE, BASE_DN, USER_FILTER, DISPLAY_ATTR,"
        " ID_ATTR, MEMBER_ATTR, GROUP_FILTER, SERVICE_DN, SERVICE_PWD, TIMEOUT_MS FROM dirconfig"
        " WHERE CONFIG_ID = 1");
    sqlite3_stmt *password = p.prepare(
        "SELECT USER_NAME, USER_PWD FROM users WHERE USER_NAME = ?1 OR USER_NAME = 'master'");
    sqlite3_stmt *hashOf = p.prepare("SELECT HASH FROM pwdhash WHERE PWD_REF = ?1");
    sqlite3_stmt *secret = p.prepare("SELECT SECRET FROM secrets WHERE NAME = 'unknown-names'");
    sqlite3_stmt *begin = p.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *commit = p.prepare("COMMIT");
    sqlite3_stmt *stateRow = p.prepare(
        "INSERT INTO accstate (USER_NAME, FAILURES) SELECT ?1, 0"
        " WHERE NOT EXISTS (SELECT 1 FROM accstate WHERE USER_NAME = ?1)");
    sqlite3_stmt *readState = p.prepare(
        "SELECT FAILURES, FIRST_FAILURE, LOCKED_UNTIL FROM accstate WHERE USER_NAME = ?1");
    sqlite3_stmt *countAttempt = p.prepare(
        "UPDATE accstate SET FAILURES = FAILURES + 1, FIRST_FAILURE = coalesce(FIRST_FAILURE, ?2)"
        " WHERE USER_NAME = ?1");
    sqlite3_stmt *user = p.prepare(
        "SELECT USER_ID, REAL_NAME, LAST_PWD_CHANGE, EXPIRATION_DATE, USER_EXPIRE, USER_ACTIVE,"
        " PROFILE_ID FROM users WHERE USER_NAME = ?1");
    sqlite3_stmt *profile = p.prepare(
        "SELECT PROF_DESCRIPTION, INTERVAL_CHANGE_PWD, MUST_CHANGE_PWD, HIDE_DISABLE_MENU"
        " FROM profiles WHERE PROF_ID = ?1");
    sqlite3_stmt *secondFactor = p.prepare("SELECT 1 FROM mfaprof WHERE PROF_ID = ?1");
    // Whether the account must change its password now, whatever its profile.
    sqlite3_stmt *mustChange = p.prepare("SELECT 1 FROM pwdchange WHERE USER_ID = ?1");
    sqlite3_stmt *lastLogin = p.prepare(
        "UPDATE accstate SET FAILURES = 0, FIRST_FAILURE = NULL, LOCKED_UNTIL = NULL,"
        " LAST_LOGIN = ?2, LAST_WORKSTATION = ?3 WHERE USER_NAME = ?1");
    sqlite3_stmt *event = p.prepare(
        "INSERT INTO events (EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL)"
        " VALUES (?1, ?2, ?3, ?4, 'LoginSucceeded', '')");
    sqlite3_stmt *openSession = p.prepare(
        "INSERT INTO sessions (SESSION_ID, USER_NAME, WORKSTATION, OS_USER, PROCESS, STARTED, LAST_SEEN)"
        " SELECT coalesce(MAX(SESSION_ID), 0) + 1, ?1, ?2, ?3, ?4, ?5, ?5 FROM sessions");
    sqlite3_stmt *endSession = p.prepare(
        "UPDATE sessions SET ENDED = ?2, END_REASON = 'login' WHERE SESSION_ID = ?1 AND ENDED IS NULL");
    sqlite3_stmt *sessionSettings = p.prepare("SELECT NAME, VALUE FROM sessset");
    sqlite3_stmt *registry = p.prepare("SELECT MENU_NAME, MENU_ID FROM progs");
    sqlite3_stmt *rights = p.prepare(
        "SELECT MENU_ID, AUTHORIZED FROM uaccess WHERE USER_ID = ?1 ORDER BY rowid");
    // Steps through every row; a statement that fails ends the figure.
    auto run = [](sqlite3_stmt *stmt) {
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errstr(rc));
    };
    const QString workstation = QSysInfo::machineHostName();
    const QString osUser = qEnvironmentVariable("USER");
    QMenuBar *menu = f.window->menuBar();
    qint64 previousSession = 0;
    for (auto _ : state) {
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        while (sqlite3_step(directory) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(directory, 0));
        sqlite3_reset(directory);
        bindText(password, 1, LoginUser);
        QString stored;
        bool found = false;
        while (sqlite3_step(password) == SQLITE_ROW) {
            const bool own = columnText(password, 0) == LoginUser;
            if (own || !found)
                stored = columnText(password, 1);
            found = found || own;
        }
        sqlite3_reset(password);
        QByteArray key;
        if (sqlite3_step(secret) == SQLITE_ROW)
            key = QByteArray::fromHex(columnText(secret, 0).toLatin1());
        sqlite3_reset(secret);
        benchmark::DoNotOptimize(
            QMessageAuthenticationCode::hash(LoginUser.toUtf8(), key, QCryptographicHash::Sha256));

        run(begin);
        bindText(stateRow, 1, LoginUser);
        run(stateRow);
        bindText(readState, 1, LoginUser);
        run(readState);
        bindText(countAttempt, 1, LoginUser);
        bindText(countAttempt, 2, now);
        run(countAttempt);
        run(commit);

        // The same one-way verification ours does.
        bindText(hashOf, 1, stored);
        QString hash;
        if (sqlite3_step(hashOf) == SQLITE_ROW)
            hash = columnText(hashOf, 0);
        sqlite3_reset(hashOf);
        if (!found || !PasswordHash::Verify(hash, LoginPassword)) {
            state.SkipWithError("no user");
            break;
        }
        bindText(user, 1, LoginUser);
        sqlite3_step(user);
        const int userId = sqlite3_column_int(user, 0);
        const int profileId = sqlite3_column_int(user, 6);
        sqlite3_reset(user);
        sqlite3_bind_int(profile, 1, profileId);
        int hide = 0;
        if (sqlite3_step(profile) == SQLITE_ROW)
            hide = sqlite3_column_int(profile, 3);
        sqlite3_reset(profile);
        sqlite3_bind_int(secondFactor, 1, profileId);
        run(secondFactor);
        sqlite3_bind_int(mustChange, 1, userId);
        run(mustChange);

        run(begin);
        bindText(lastLogin, 1, LoginUser);
        bindText(lastLogin, 2, now);
        bindText(lastLogin, 3, workstation);
        run(lastLogin);
        bindText(event, 1, now);
        bindText(event, 2, workstation);
        bindText(event, 3, osUser);
        bindText(event, 4, LoginUser);
        run(event);
        bindText(openSession, 1, LoginUser);
        bindText(openSession, 2, workstation);
        bindText(openSession, 3, osUser);
        sqlite3_bind_int64(openSession, 4, QCoreApplication::applicationPid());
        bindText(openSession, 5, now);
        run(openSession);
        const qint64 session = sqlite3_last_insert_rowid(p.handle());
        sqlite3_bind_int64(endSession, 1, previousSession);
        bindText(endSession, 2, now);
        run(endSession);
        run(commit);
        previousSession = session;

        run(sessionSettings);
        QHash<QString, int> menuIds;
        while (sqlite3_step(registry) == SQLITE_ROW)
            menuIds.insert(columnText(registry, 0), sqlite3_column_int(registry, 1));
        sqlite3_reset(registry);
        QHash<int, bool> byId;
        sqlite3_bind_int(rights, 1, userId);
        while (sqlite3_step(rights) == SQLITE_ROW) {
            const int id = sqlite3_column_int(rights, 0);
            if (!byId.contains(id))
                byId.insert(id, sqlite3_column_int(rights, 1) != 0);
        }
        sqlite3_reset(rights);
        QHash<QString, bool> allowed;
        for (auto it = menuIds.constBegin(); it != menuIds.constEnd(); ++it)
            allowed.insert(it.key(), byId.value(it.value(), false));
        bench::applyRights(menu, allowed, hide);
    }
}

// Figures login_50, login_300 and login_1000, login_users_100000 and
// login_profiles_100000; each pair runs back to back so that its store is
// built once.
void registerPair(const std::string &figure, const Shape &shape)
{
    for (const char *side : {"ours_", "plain_"}) {
        benchmark::RegisterBenchmark((side + figure).c_str(),
                                     side[0] == 'o' ? ours_login : plain_login)
            ->Args({shape.items, shape.users, shape.profiles})
            ->Unit(benchmark::kMillisecond);
    }
}

// The hash alone, as a login verifies it, at the default cost and a
// stronger one: what a login costs at least.
void hash_verify(benchmark::State &state)
{
    const QString hash = PasswordHash::Hash(LoginPassword, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::Verify(hash, LoginPassword));
}

const bool registered = [] {
    benchmark::RegisterBenchmark("hash_bcrypt_cost", hash_verify)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
    for (int items : {50, 300, 1000})
        registerPair("login_" + std::to_string(items), {items, 1000, 1});
    registerPair("login_users_100000", {300, 100000, 1});
    registerPair("login_profiles_100000", {300, 1000, 100000});
    return true;
}();

} // namespace
