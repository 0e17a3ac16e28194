/*
 * Builds a large encrypted store once, keeps it on disk, and lends it out as a live administration
 * window and as a raw SQLite connection. The constructor registers the password, fills the
 * directory if its completion mark is absent, then opens the database and makes the host menu. The
 * module, the window and the raw connection come later, at first request. The registry SQL, the
 * rights rows and the menu describe the same items, so a change to one must be carried to the
 * others.
 */
#include "largesite.h"

#include "admin/usersadministration.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"
#include "store/scrambler.h"
#include "store/securitytables.h"
#include "store/serverpassword.h"
#include "tests/support/tempstore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {

namespace {

const QString TablePassword = QStringLiteral("secret");
const QString MasterPassword = QStringLiteral("master1");
// Written last: a directory without it holds a build that did not end.
const QString CompleteMark = QStringLiteral("complete");

// The name holds only sizes. After changing what build() writes without changing a size, delete
// the cached directory, or the old rows are used again.
QString cacheDir(int events)
{
    return QDir::tempPath()
        + QStringLiteral("/ostrel-largesite-p%1-u%2-i%3-e%4")
              .arg(LargeProfiles)
              .arg(LargeUsers)
              .arg(LargeRegistered)
              .arg(events);
}

QString uniqueDatabaseName()
{
    // Shared by all sites in the process: build() and open() each take a fresh name, so a site
    // built now uses two and a cached one uses one.
    static int counter = 0;
    return QStringLiteral("dbLargeSite%1").arg(++counter);
}

// The registry's rows as the window registers the menu below: menus,
// their submenus and the submenus' items, numbered in that walk's order.
// Only numbers go into the statement text.
QString registrySql()
{
    // MENU_ID counts depth first: with 5 submenus of 10 items a menu spans %4 = 56 ids and a
    // submenu %5 = 11. Menu 3 gets 1 + 168 = 169, its submenu 2 gets 2 + 168 + 22 = 192 (k = -1
    // stands for the submenu itself), and item 4 there gets 197. The last item gets 560, which
    // equals LargeRegistered.
    return QStringLiteral(
               "WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < %1),"
               " s(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM s WHERE j < %2),"
               " t(k) AS (SELECT -1 UNION ALL SELECT k + 1 FROM t WHERE k < %3)"
               " INSERT INTO progs (MENU_NAME, MENU_ID, MENU_CAPTION)"
               " SELECT 'mMenu' || i, 1 + i * %4, 'Menu ' || i FROM m"
               " UNION ALL"
               " SELECT CASE WHEN k < 0 THEN 'mSub' || i || '_' || j ELSE 'mItem' || i || '_' || j || '_' || k END,"
               "  2 + i * %4 + j * %5 + (k + 1),"
               "  CASE WHEN k < 0 THEN 'Submenu ' || i || '-' || j ELSE 'Item ' || i || '-' || j || '-' || k END"
               " FROM m, s, t")
        .arg(LargeMenus - 1)
        .arg(LargeSubmenus - 1)
        .arg(LargeItems - 1)
        .arg(1 + LargeSubmenus * (1 + LargeItems))
        .arg(1 + LargeItems);
}

} // namespace

// An unset variable, 0 or text that is not a number all read as 0 and mean no.
bool millionEventsWanted() { return qEnvironmentVariableIntValue("OSTREL_BENCH_MILLION_EVENTS") != 0; }

// build() spells the same names in SQL as 'u' || (10000 + i), so both must change together. The
// range runs from u10001 to u12000, five digits throughout, which keeps text order equal to number
// order.
QString largeUserName(int n) { return QStringLiteral("u%1").arg(10000 + n); }

LargeSite::LargeSite(int events) : m_events(events), m_dir(cacheDir(events))
{
    ServerPassword::Install();
    // Comes before build() and open(), since neither hands a password to the database object it
    // opens.
    odb::Session::instance().addPassword(scrambledPassword());
    if (!QFile::exists(m_dir + QLatin1Char('/') + CompleteMark))
        build();
    open();
}

LargeSite::~LargeSite()
{
    // The window goes before the module and the module before the database, each user before what
    // it uses. The menu is a plain member and outlives all three.
    if (m_plain)
        sqlite3_close_v2(m_plain);
    m_window.reset();
    m_module.reset();
    if (m_database)
        m_database->close();
}

QString LargeSite::scrambledPassword() const { return Scrambler::Scramble(TablePassword); }

void LargeSite::build()
{
    // Clears the remains of an interrupted build, whose rows would otherwise mix with the new
    // ones.
    QDir(m_dir).removeRecursively();
    if (!QDir().mkpath(m_dir))
        throw std::runtime_error("cannot create the large site's directory");
    const QString name = uniqueDatabaseName();
    odb::Database db;
    db.setDatabaseName(name);
    db.setDriverName(QStringLiteral("STANDARD"));
    db.setParams({QStringLiteral("PATH=") + m_dir});
    db.open();
    BuildStore(db, scrambledPassword(), MasterPassword);
    SecurityTables::Ensure(db, scrambledPassword());

    odb::Store &store = db.store();
    db.startTransaction();
    store.exec(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                   " INSERT INTO profiles (PROF_DESCRIPTION, PROF_ID, INTERVAL_CHANGE_PWD, MUST_CHANGE_PWD,"
                   " HIDE_DISABLE_MENU) SELECT 'Perfil ' || i, i, 30, 1, i % 2 FROM n")
                   .arg(LargeProfiles));
    // USER_ID is i + 1, leaving id 1 out: user 1 has id 2, user 2000 has id 2001. Profiles cycle
    // within 1 to 50: user 49 gets 50, user 50 gets 1. The space after the modulo sign keeps arg()
    // from taking a following digit as a place marker.
    store.exec(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                   " INSERT INTO users (USER_NAME, REAL_NAME, USER_ID, USER_ACTIVE, USER_EXPIRE, PROFILE_ID)"
                   " SELECT 'u' || (10000 + i), 'Usuario ' || i, i + 1, 1, 0, 1 + i % %2 FROM n")
                   .arg(LargeUsers)
                   .arg(LargeProfiles));
    // Must precede the two rights inserts, which cross progs with users and profiles; an empty
    // progs would give no rights at all.
    store.exec(registrySql());
    // Rights rows in the order the window writes them: per item, its users,
    // then its profiles.
    store.exec(QStringLiteral("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED)"
                              " SELECT u.USER_ID, p.MENU_ID, (u.USER_ID + p.MENU_ID) % 3 = 0"
                              " FROM progs p, users u ORDER BY p.MENU_ID, u.USER_ID"));
    store.exec(QStringLiteral("INSERT INTO paccess (PROF_ID, MENU_ID, AUTHORIZED)"
                              " SELECT f.PROF_ID, p.MENU_ID, (f.PROF_ID + p.MENU_ID) % 2 = 0"
                              " FROM progs p, profiles f ORDER BY p.MENU_ID, f.PROF_ID"));
    // One event every 30 seconds up to the first of June 2026, newest last.
    store.exec(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                   " INSERT INTO events (EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL)"
                   " SELECT strftime('%Y-%m-%d %H:%M:%S', 1780272000 - (%1 - i) * 30, 'unixepoch'),"
                   " 'ws-' || (i % 40), 'op' || (i % 7), 'u' || (10001 + i % %2),"
                   " CASE i % 5 WHEN 0 THEN 'login_ok' WHEN 1 THEN 'login_failed' WHEN 2 THEN 'password_changed'"
                   " WHEN 3 THEN 'user_changed' ELSE 'rights_applied' END,"
                   " CASE i % 5 WHEN 1 THEN 'wrong password' WHEN 3 THEN 'u' || (10001 + i % %2) ELSE '' END"
                   " FROM n")
                   .arg(m_events)
                   .arg(LargeUsers));
    db.commit();
    db.close();
    // Created only after commit and close, so an exception earlier leaves the directory unmarked
    // and the next run rebuilds it. The file stays empty; only its existence is tested.
    QFile mark(m_dir + QLatin1Char('/') + CompleteMark);
    if (!mark.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot mark the large site complete");
}

void LargeSite::open()
{
    m_databaseName = uniqueDatabaseName();
    m_database = std::make_unique<odb::Database>();
    m_database->setDatabaseName(m_databaseName);
    m_database->setDriverName(QStringLiteral("STANDARD"));
    m_database->setParams({QStringLiteral("PATH=") + m_dir});
    m_database->open();
    buildMenu();
}

void LargeSite::buildMenu()
{
    for (int i = 0; i < LargeMenus; ++i) {
        // addMenu() and addAction() take no ownership, so the parent given here and below is what
        // frees each menu and item.
        auto *menu = new QMenu(QStringLiteral("Menu %1").arg(i), &m_menu);
        menu->setObjectName(QStringLiteral("mMenu%1").arg(i));
        m_menu.addMenu(menu);
        for (int j = 0; j < LargeSubmenus; ++j) {
            auto *sub = new QMenu(QStringLiteral("Submenu %1-%2").arg(i).arg(j), menu);
            sub->setObjectName(QStringLiteral("mSub%1_%2").arg(i).arg(j));
            menu->addMenu(sub);
            for (int k = 0; k < LargeItems; ++k) {
                auto *item = new QAction(QStringLiteral("Item %1-%2-%3").arg(i).arg(j).arg(k), sub);
                // Object names must match the MENU_NAME values of registrySql(), and the nesting
                // its numbering.
                item->setObjectName(QStringLiteral("mItem%1_%2_%3").arg(i).arg(j).arg(k));
                sub->addAction(item);
            }
        }
    }
}

TUsers &LargeSite::module()
{
    if (!m_module) {
        m_module = std::make_unique<TUsers>();
        m_module->setDatabaseName(m_databaseName);
        for (odb::Table *table : {m_module->tblProfiles, m_module->tblUsers, m_module->tblProgs,
                                  m_module->tblHistory, m_module->tblUAccess, m_module->tblPAccess})
            table->open();
    }
    return *m_module;
}

TUsersAdministration &LargeSite::window()
{
    if (!m_window) {
        module();
        // Publishes the module before the window is constructed; the global window pointer is
        // still null here.
        activate();
        m_window = std::make_unique<TUsersAdministration>();
        // Repeated now that the window exists, so that Prepare() runs with both globals set.
        activate();
        // The events are older than a year by now: the window keeps them.
        m_window->AuditRetentionDays = 0;
        m_window->Prepare(&m_menu);
    }
    return *m_window;
}

void LargeSite::activate()
{
    // Either pointer becomes null if its object has not been made yet. With several sites alive,
    // call this before using one, as the globals follow the last call.
    Users = m_module.get();
    UsersAdministration = m_window.get();
}

sqlite3 *LargeSite::plain()
{
    if (m_plain)
        return m_plain;
    const QByteArray path = QFile::encodeName(odb::Store::filePath(m_dir));
    // Without the create flag, a missing file is an error instead of a new empty store.
    if (sqlite3_open_v2(path.constData(), &m_plain, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the large site's store");
    const QByteArray key = odb::Store::keyBytes(scrambledPassword());
    // The key has to be set before the first read of the file.
    sqlite3_key(m_plain, key.constData(), key.size());
    sqlite3_busy_timeout(m_plain, 5000);
    // Setting a key does not check it; a wrong one shows only when a page is read, so this query
    // forces a read.
    if (sqlite3_exec(m_plain, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("the large site's store does not open");
    return m_plain;
}

} // namespace bench
