// Login with the tables open, for host menus of 50, 300 and 1000 items and
// a store of 1000 users, beside plain SQL that reads the same user's row,
// profile and rights and sets the same menu flags. Two more stores show
// that a login does not grow with the store: 300 items with 100,000 users,
// and 300 items with 1000 users and 100,000 profiles.
#include "benchmenu.h"
#include "ratio.h"

#include "component/menuauthorization.h"
#include "component/menuitem.h"
#include "component/ostrel.h"
#include "store/scrambler.h"
#include "tests/support/tempstore.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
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

// A raw SQLCipher connection to the store, for the plain side.
class Plain
{
public:
    Plain(const QString &dir, const QString &scrambledPassword)
    {
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/ostrel.db"));
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the store");
        QByteArray key;
        for (QChar c : scrambledPassword)
            key.append(char(c.unicode() & 0xFF));
        sqlite3_key(m_db, key.constData(), key.size());
        sqlite3_busy_timeout(m_db, 5000);
        exec("SELECT count(*) FROM sqlite_master");
    }
    ~Plain()
    {
        for (sqlite3_stmt *s : m_stmts)
            sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        m_stmts.push_back(stmt);
        return stmt;
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_stmts;
};

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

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
        for (int i = 0; i < shape.users; ++i) {
            bindText(user, 1, userName(i));
            bindText(user, 2, Scrambler::Scramble(QStringLiteral("senha%1").arg(i)));
            sqlite3_bind_int(user, 3, i + 2);
            bindText(user, 4, today);
            sqlite3_bind_int(user, 5, profileId);
            sqlite3_step(user);
            sqlite3_reset(user);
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

// The same work in plain SQL: the user's row by key, the profile, the
// registry and the user's rights rows; then the menu flags decided and
// tidied.
void plain_login(benchmark::State &state)
{
    Fixture &f = fixture(shapeOf(state));
    Plain &p = *f.plain;
    sqlite3_stmt *user = p.prepare(
        "SELECT USER_PWD, USER_ID, USER_ACTIVE, PROFILE_ID FROM users WHERE USER_NAME = ?1");
    sqlite3_stmt *profile = p.prepare(
        "SELECT PROF_DESCRIPTION, HIDE_DISABLE_MENU FROM profiles WHERE PROF_ID = ?1");
    // Whether the account must change its password now, whatever its profile.
    sqlite3_stmt *mustChange = p.prepare("SELECT 1 FROM pwdchange WHERE USER_ID = ?1");
    sqlite3_stmt *registry = p.prepare("SELECT MENU_NAME, MENU_ID FROM progs");
    sqlite3_stmt *rights = p.prepare(
        "SELECT MENU_ID, AUTHORIZED FROM uaccess WHERE USER_ID = ?1 ORDER BY rowid");
    // A login records its success: the name's last login and an audit
    // event, in one write transaction.
    sqlite3_stmt *begin = p.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *lastLogin = p.prepare(
        "UPDATE accstate SET FAILURES = 0, FIRST_FAILURE = NULL, LOCKED_UNTIL = NULL,"
        " LAST_LOGIN = ?2, LAST_WORKSTATION = ?3 WHERE USER_NAME = ?1");
    sqlite3_stmt *event = p.prepare(
        "INSERT INTO events (EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL)"
        " VALUES (?1, ?2, ?3, ?4, 'LoginSucceeded', '')");
    sqlite3_stmt *commit = p.prepare("COMMIT");
    QMenuBar *menu = f.window->menuBar();
    // The state at loading, as the snapshot holds it (taken before any login
    // changed the menu: every item starts enabled and visible).
    for (auto _ : state) {
        bindText(user, 1, LoginUser);
        if (sqlite3_step(user) != SQLITE_ROW) {
            state.SkipWithError("no user");
            break;
        }
        const bool match = Scrambler::Unscramble(columnText(user, 0)) == LoginPassword;
        const int userId = sqlite3_column_int(user, 1);
        const int profileId = sqlite3_column_int(user, 3);
        sqlite3_reset(user);
        sqlite3_bind_int(mustChange, 1, userId);
        benchmark::DoNotOptimize(sqlite3_step(mustChange) == SQLITE_ROW);
        sqlite3_reset(mustChange);
        sqlite3_bind_int(profile, 1, profileId);
        int hide = 0;
        if (sqlite3_step(profile) == SQLITE_ROW)
            hide = sqlite3_column_int(profile, 1);
        sqlite3_reset(profile);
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
        benchmark::DoNotOptimize(match);
        bench::applyRights(menu, allowed, hide);
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(19);
        sqlite3_step(begin);
        sqlite3_reset(begin);
        bindText(lastLogin, 1, LoginUser);
        bindText(lastLogin, 2, now);
        bindText(lastLogin, 3, QSysInfo::machineHostName());
        sqlite3_step(lastLogin);
        sqlite3_reset(lastLogin);
        bindText(event, 1, now);
        bindText(event, 2, QSysInfo::machineHostName());
        bindText(event, 3, qEnvironmentVariable("USER"));
        bindText(event, 4, LoginUser);
        sqlite3_step(event);
        sqlite3_reset(event);
        sqlite3_step(commit);
        sqlite3_reset(commit);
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

const bool registered = [] {
    for (int items : {50, 300, 1000})
        registerPair("login_" + std::to_string(items), {items, 1000, 1});
    registerPair("login_users_100000", {300, 100000, 1});
    registerPair("login_profiles_100000", {300, 1000, 100000});
    return true;
}();

} // namespace
