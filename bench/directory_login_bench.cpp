// A directory login with 1000 menu items against a loopback slapd (the
// tests' throwaway server), beside a store login of a user with the same
// profile and items in the same run. The directory's connections are kept
// between logins, so the difference should be about two round trips: the
// person's search, then the bind with the group search beside it. The
// directory's part alone and one bare round trip are measured too.
#include "benchmenu.h"
#include "ratio.h"

#include "component/ostrel.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/dialogs/scripteddialogs.h"
#include "platform/ldap/ldapclient.h"
#include "platform/ldap/ldapescape.h"
#include "store/directoryauthenticator.h"
#include "store/directoryconfigstore.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "tests/support/tempstore.h"
#include "tests/support/testdirectoryserver.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Items = 1000;
constexpr int Rounds = 51;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Fn>
double timed(Fn &&fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The registry of every item, the profile "Staff" with every other item
// allowed, and the store user "clerk" of that profile with its rights.
void fill(odb::Store &store)
{
    store.write([&] {
        odb::Statement profile(store, QStringLiteral("INSERT INTO Profiles (PROF_DESCRIPTION, PROF_ID,"
                                                     " INTERVAL_CHANGE_PWD, MUST_CHANGE_PWD, HIDE_DISABLE_MENU)"
                                                     " VALUES ('Staff', 1, 30, 0, 1)"));
        profile.step();
        odb::Statement user(store, QStringLiteral("INSERT INTO Users (USER_NAME, REAL_NAME, USER_PWD, USER_ID,"
                                                  " USER_ACTIVE, USER_EXPIRE, PROFILE_ID) VALUES ('clerk', 'Clerk',"
                                                  " ?1, 2, 1, 0, 1)"));
        user.bindAll({ PasswordVault::Keep(store, 2, QStringLiteral("clerk-pw1")) });
        user.step();
        for (int i = 0; i < Items; ++i) {
            odb::Statement prog(store, QStringLiteral("INSERT INTO Progs (MENU_NAME, MENU_ID, MENU_CAPTION) VALUES (?1, ?2, ?1)"));
            prog.bindAll({ QStringLiteral("i%1").arg(i), i + 1 });
            prog.step();
            odb::Statement right(store, QStringLiteral("INSERT INTO PAccess (PROF_ID, MENU_ID, AUTHORIZED) VALUES (1, ?1, ?2)"));
            right.bindAll({ i + 1, i % 2 });
            right.step();
            odb::Statement own(store, QStringLiteral("INSERT INTO UAccess (USER_ID, MENU_ID, AUTHORIZED) VALUES (2, ?1, ?2)"));
            own.bindAll({ i + 1, i % 2 });
            own.step();
        }
    });
}

DirectoryConfig configFor(const TestDirectoryServer &server)
{
    DirectoryConfig c = DirectoryConfig::openLdap();
    c.enabled = true;
    c.uris = QStringList { server.ldapUri() };
    c.caFile = server.caFile();
    c.baseDn = TestDirectoryServer::baseDn();
    c.serviceDn = QStringLiteral("cn=service,") + TestDirectoryServer::baseDn();
    c.servicePassword = QStringLiteral("service-pw");
    c.groups = { { QStringLiteral("ostrel-users"), 1 } };
    return c;
}

// The directory's part alone over its kept connections: the person's
// search and bind (with the group search beside the bind), or, binding as
// the person, the bind and then the entry and group searches together;
// without the store.
double directoryPart(const DirectoryConfig &c)
{
    DirectoryAuthenticator directory(c);
    std::vector<double> times;
    for (int i = 0; i < Rounds; ++i) {
        times.push_back(timed([&] {
            if (!directory.find(QStringLiteral("bob")) || !directory.verify(QStringLiteral("bob-pw")))
                throw std::runtime_error("the directory refused bob");
        }));
    }
    return median(times);
}

// The two requests' round trips on loopback, each alone over a kept
// connection: a search for one entry by name, and a person's bind.
struct RoundTrips {
    double search = 0;
    double bind = 0;
};

RoundTrips roundTrips(const DirectoryConfig &c)
{
    LdapClient::Options o;
    o.uris = c.uris;
    o.caFile = c.caFile;
    LdapClient searcher(o), binder(o);
    searcher.bind(c.serviceDn, c.servicePassword);
    const QString filter = LdapEscape::filter(c.userFilter, QStringLiteral("bob"));
    const QString dn = QStringLiteral("uid=bob,ou=people,") + c.baseDn;
    std::vector<double> searches, binds;
    for (int i = 0; i < Rounds; ++i) {
        searches.push_back(timed([&] { searcher.search(c.baseDn, filter, { QStringLiteral("entryUUID") }, 2); }));
        binds.push_back(timed([&] { binder.bind(dn, QStringLiteral("bob-pw")); }));
    }
    return { median(searches), median(binds) };
}

void directory_login_medians(benchmark::State &state)
{
    const QString reason = TestDirectoryServer::unavailableReason();
    if (!reason.isEmpty()) {
        state.SkipWithError(reason.toUtf8().constData());
        return;
    }
    bench::takeHostSlot([] {});
    auto previous = setDialogService(std::make_unique<ScriptedDialogs>());
    TempStore store;
    auto window = std::make_unique<QMainWindow>();
    bench::buildMenu(window->menuBar(), Items);
    std::vector<double> storeLogins, directoryLogins;
    double part = 0, personPart = 0;
    RoundTrips trips;
    try {
        TestDirectoryServer server;
        if (!server.start(QStringLiteral(OSTREL_TEST_LDIF)))
            throw std::runtime_error(server.error().toStdString());
        std::unique_ptr<TOstrel> component(new TOstrel(window.get()));
        component->SetDatabaseName(QStringLiteral("dbDirectoryBench"));
        component->SetDatabaseDir(store.dir());
        component->SetPassword(store.tablePassword());
        component->FinishLoading();
        component->OpenTables();
        odb::Store &s = component->connection()->store();
        fill(s);
        DirectoryConfigStore::Save(s, configFor(server));
        QString name, password;
        component->SetOnLogin([&](QString &u, QString &p, int &r) {
            u = name;
            p = password;
            r = mrOk;
        });
        auto login = [&](const char *who, const char *secret) {
            name = QLatin1String(who);
            password = QLatin1String(secret);
            return timed([&] {
                if (!component->Login())
                    throw std::runtime_error(std::string("login failed: ") + who);
            });
        };
        login("bob", "bob-pw");     // the first login makes bob's row
        login("clerk", "clerk-pw1"); // and warms the store's statements
        for (auto _ : state) {
            for (int i = 0; i < Rounds; ++i) { // interleaved: a slow stretch hits both
                storeLogins.push_back(login("clerk", "clerk-pw1"));
                directoryLogins.push_back(login("bob", "bob-pw"));
            }
        }
        part = directoryPart(configFor(server));
        DirectoryConfig personBind = configFor(server);
        personBind.serviceDn.clear();
        personBind.servicePassword.clear();
        personBind.bindTemplate = QStringLiteral("uid=%s,ou=people,") + TestDirectoryServer::baseDn();
        personPart = directoryPart(personBind);
        trips = roundTrips(configFor(server));
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
    window.reset();
    setDialogService(std::move(previous));
    if (directoryLogins.empty())
        return;
    const double st = median(storeLogins), dir = median(directoryLogins);
    state.counters["store_login_ms"] = st;
    state.counters["directory_login_ms"] = dir;
    state.counters["directory_extra_ms"] = dir - st;
    state.counters["directory_part_ms"] = part;
    state.counters["search_ms"] = trips.search;
    state.counters["bind_ms"] = trips.bind;
    // 1 when the directory's part costs exactly one search and one bind.
    state.counters["part_vs_search_and_bind"] = part / (trips.search + trips.bind);
    state.counters["person_bind_part_ms"] = personPart;
    state.counters["person_bind_vs_search_and_bind"] = personPart / (trips.search + trips.bind);
    bench::recordRatio("directory_login_vs_store_login", dir, st);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("directory_login_medians", directory_login_medians)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
