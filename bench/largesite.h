#ifndef OSTREL_BENCH_LARGESITE_H
#define OSTREL_BENCH_LARGESITE_H

#include <QMenuBar>
#include <QString>
#include <memory>

struct sqlite3;
class TUsers;
class TUsersAdministration;

namespace odb {
class Database;
}

// A file store the size of a real site, for the administration window's
// figures: 50 profiles, 2,000 users (and master), a host menu of 10 menus x
// 5 submenus x 10 items (560 registered items with the submenus), one
// rights row per item and owner (about 1.15 million rows, a third of them
// authorized) and a given number of audit events, one every 30 seconds
// before a fixed day.
//
// The rows are written with plain SQL through the engine's connection in
// one transaction, so a site builds in seconds. A built site is kept in the
// temporary directory under a name made of its sizes and used again by
// later runs; a site whose build did not end is built again.
namespace bench {

constexpr int LargeProfiles = 50;
constexpr int LargeUsers = 2000; // besides master
constexpr int LargeMenus = 10;
constexpr int LargeSubmenus = 5;
constexpr int LargeItems = 10;
constexpr int LargeRegistered = LargeMenus * (1 + LargeSubmenus * (1 + LargeItems));
// The events of the default site; 1,000,000 is asked for through
// OSTREL_BENCH_MILLION_EVENTS (see millionEventsWanted()).
constexpr int LargeEvents = 100000;
constexpr int MillionEvents = 1000000;
bool millionEventsWanted();

// User n (1 .. LargeUsers): "u" followed by 10000 + n; key order is n's order.
QString largeUserName(int n);

class LargeSite
{
public:
    // Opens the site with this many audit events, building it first when
    // no complete one is cached.
    explicit LargeSite(int events);
    ~LargeSite();
    LargeSite(const LargeSite &) = delete;
    LargeSite &operator=(const LargeSite &) = delete;

    QString dir() const { return m_dir; }
    int events() const { return m_events; }
    QString scrambledPassword() const;

    // The data module open on the site, the host's menu and an
    // administration window prepared on it (registry in step, tree built),
    // made at first use.
    TUsers &module();
    QMenuBar &menu() { return m_menu; }
    TUsersAdministration &window();
    // Points the global data module and window at this site's.
    void activate();

    // A raw SQLCipher connection to the store, for the plain side. The two
    // sides must not hold transactions at the same time.
    sqlite3 *plain();

private:
    void build();
    void open();
    void buildMenu();

    int m_events;
    QString m_dir;
    QString m_databaseName;
    std::unique_ptr<odb::Database> m_database;
    std::unique_ptr<TUsers> m_module;
    QMenuBar m_menu;
    std::unique_ptr<TUsersAdministration> m_window;
    sqlite3 *m_plain = nullptr;
};

} // namespace bench

#endif
