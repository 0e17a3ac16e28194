// A failed login of a locked account beside one of a name that does not
// exist: both must cost the same, so that timing tells an attacker nothing
// about which names exist or are locked. The medians of many single logins
// are compared (not means, which one slow disk flush would move), each
// beside the same work in plain SQL: the user's row by key, the failure
// row read and written and the event inserted in one transaction. The
// locked account is locked by wrong passwords first and then tried with its
// right one; a measured attempt that logs in stops the figure.
#include "ratio.h"

#include "component/ostrel.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/accountstate.h"
#include "store/passwordhash.h"
#include "tests/support/tempstore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Rounds = 301;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The plain side: one raw SQLCipher connection doing what a failed login
// writes.
class PlainFailure
{
public:
    PlainFailure(const QString &dir, const QString &scrambled)
    {
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/ostrel.db"));
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the store");
        QByteArray key;
        for (QChar c : scrambled)
            key.append(char(c.unicode() & 0xFF));
        sqlite3_key(m_db, key.constData(), key.size());
        sqlite3_busy_timeout(m_db, 5000);
        // The name's hash with the superuser's, so that an unknown name does
        // the work of a known one, as ours does.
        m_user = prepare("SELECT u.USER_NAME, p.HASH FROM users u JOIN pwdhash p ON p.PWD_REF = u.USER_PWD"
                         " WHERE u.USER_NAME = ?1 OR u.USER_NAME = 'master'");
        m_state = prepare("SELECT FAILURES FROM accstate WHERE USER_NAME = ?1");
        // As the component: the row of a name seen before is updated (a
        // lock in force stays), a new name gets one.
        m_update = prepare("UPDATE accstate SET FAILURES = ?2 WHERE USER_NAME = ?1");
        m_insert = prepare("INSERT INTO accstate (USER_NAME, FAILURES) VALUES (?1, ?2)");
        m_event = prepare("INSERT INTO events (EVENT_TIME, USER_NAME, KIND, DETAIL)"
                          " VALUES (datetime('now'), ?1, 'login_failed', 'x')");
    }
    ~PlainFailure()
    {
        for (sqlite3_stmt *s : {m_user, m_state, m_update, m_insert, m_event})
            sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }

    void fail(const QString &name)
    {
        const QByteArray n = name.toUtf8();
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(m_user, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        QString hash;
        bool own = false;
        while (sqlite3_step(m_user) == SQLITE_ROW) {
            const bool mine = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_user, 0))) == name;
            if (mine || !own)
                hash = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_user, 1)));
            own = own || mine;
        }
        sqlite3_reset(m_user);
        benchmark::DoNotOptimize(PasswordHash::Verify(hash, QStringLiteral("right1")));
        sqlite3_bind_text(m_state, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        const bool seen = sqlite3_step(m_state) == SQLITE_ROW;
        const int failures = seen ? sqlite3_column_int(m_state, 0) : 0;
        sqlite3_reset(m_state);
        sqlite3_stmt *write = seen ? m_update : m_insert;
        sqlite3_bind_text(write, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(write, 2, failures + 1);
        sqlite3_step(write);
        sqlite3_reset(write);
        sqlite3_bind_text(m_event, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
        sqlite3_step(m_event);
        sqlite3_reset(m_event);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return stmt;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_user = nullptr;
    sqlite3_stmt *m_state = nullptr;
    sqlite3_stmt *m_update = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_event = nullptr;
};

// The account that the benchmark locks, written as plain SQL.
void addLockedUser(const TempStore &store)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(store.dir() + QStringLiteral("/ostrel.db"));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    QByteArray key;
    for (QChar c : store.scrambledPassword())
        key.append(char(c.unicode() & 0xFF));
    sqlite3_key(db, key.constData(), key.size());
    // The password kept as the store keeps it, at the store's cost (the
    // superuser's hash, which an unknown name is checked against, has it).
    const QByteArray ref = QByteArrayLiteral("~H~lockedaccount0001");
    const QByteArray hash = PasswordHash::Hash(QStringLiteral("right1"), TestHashCost).toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, USER_ACTIVE)"
        " VALUES ('locked1', 'Locked', ?1, 2, 1)",
        -1, &st, nullptr);
    sqlite3_bind_text(st, 1, ref.constData(), ref.size(), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) {
        sqlite3_prepare_v2(db,
            "INSERT INTO pwdhash (PWD_REF, USER_ID, HASH, SET_AT) VALUES (?1, 2, ?2, '2024-01-01 00:00:00')",
            -1, &st, nullptr);
        sqlite3_bind_text(st, 1, ref.constData(), ref.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, hash.constData(), hash.size(), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("cannot add the locked account");
}

// Everything in one run: the component is the process's one run-mode
// component, so it is made and freed here, before the other login figures
// make theirs.
void lockout_medians(benchmark::State &state)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    auto previous = setDialogService(std::move(scripted));
    TempStore store;
    auto window = std::make_unique<QMainWindow>();
    window->menuBar()->addMenu(QStringLiteral("Arquivo"))->setObjectName(QStringLiteral("mnuFile"));
    std::vector<double> locked, unknown, plainLocked, plainUnknown;
    try {
        addLockedUser(store);
        PlainFailure plain(store.dir(), store.scrambledPassword());
        // Freed at the end of this block, before its window.
        std::unique_ptr<TOstrel> component(new TOstrel(window.get()));
        component->SetDatabaseName(QStringLiteral("dbLockoutBench"));
        component->SetDatabaseDir(store.dir());
        component->SetPassword(store.tablePassword());
        component->SetLockoutMinutes(24 * 60);
        component->FinishLoading();
        component->OpenTables();
        QString name;
        QString password;
        bool answered = false;
        component->SetOnLogin([&](QString &u, QString &p, int &r) {
            u = name;
            p = password;
            r = answered ? mrCancel : mrOk;
            answered = true;
        });
        bool loggedIn = false;
        auto attempt = [&](const QString &who) {
            name = who;
            answered = false;
            QElapsedTimer timer;
            timer.start();
            loggedIn = component->Login() || loggedIn;
            return double(timer.nsecsElapsed()) / 1e6;
        };
        // Wrong passwords lock the account (five within the window); from
        // then on even its right password fails, which is what is measured.
        password = QStringLiteral("wrong");
        for (int i = 0; i < 5; ++i)
            attempt(QStringLiteral("locked1"));
        password = QStringLiteral("right1");
        if (!AccountState::IsLocked(component->connection()->store(), QStringLiteral("locked1")))
            throw std::runtime_error("the account did not lock");
        auto plainAttempt = [&](const QString &who) {
            QElapsedTimer timer;
            timer.start();
            plain.fail(who);
            return double(timer.nsecsElapsed()) / 1e6;
        };
        for (auto _ : state) {
            // Interleaved, so that a slow stretch of the disk hits both.
            // Each attempt follows one of the other side: a commit by the
            // other connection makes the next reader reload its page cache,
            // and every figure pays that alike.
            for (int i = 0; i < Rounds; ++i) {
                plainLocked.push_back(plainAttempt(QStringLiteral("locked1")));
                locked.push_back(attempt(QStringLiteral("locked1")));
                plainUnknown.push_back(plainAttempt(QStringLiteral("p%1").arg(i)));
                unknown.push_back(attempt(QStringLiteral("n%1").arg(i)));
            }
        }
        if (loggedIn)
            throw std::runtime_error("a measured attempt logged in");
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
    window.reset();
    setDialogService(std::move(previous));
    if (locked.empty())
        return;
    const double l = median(locked), u = median(unknown);
    state.counters["locked_ms"] = l;
    state.counters["unknown_ms"] = u;
    bench::recordRatio("failed_login_locked", l, median(plainLocked));
    bench::recordRatio("failed_login_unknown", u, median(plainUnknown));
    // Locked over unknown: 1.0 means the two cannot be told apart.
    bench::recordRatio("failed_login_locked_vs_unknown", l, u);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("lockout_medians", lockout_medians)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
