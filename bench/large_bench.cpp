// The administration window at a large site's size (see largesite.h),
// beside plain prepared SQL reading what the window shows:
// - audit_page_open_<events>: switching to the audit page, which reads the
//   first page of the trail, newest first; plain: that page's SELECT;
// - admin_select_user: selecting a user on the access page (the user's
//   rights into the tree), alternating between two neighbouring rows at
//   the top (arg 0) or at the bottom (arg 1) of the list; plain: the
//   user's row and their rights with the registry;
// - admin_page_switch: switching between the users page and the access
//   page; plain: the same reads as one selection.
// The 1,000,000-event site is built only when OSTREL_BENCH_MILLION_EVENTS
// is set (once built it is kept in the temporary directory).
#include "largesite.h"
#include "ratio.h"

#include "admin/accesstree.h"
#include "admin/auditpage.h"
#include "admin/audittrailmodel.h"
#include "admin/usersadministration.h"
#include "platform/dbctrls/dbgrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTabWidget>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

using bench::LargeSite;

LargeSite &siteWith(int events)
{
    static std::map<int, std::unique_ptr<LargeSite>> sites;
    auto &site = sites[events];
    if (!site) {
        site = std::make_unique<LargeSite>(events);
        // Let go before the application object goes: the window needs it.
        if (sites.size() == 1)
            qAddPostRoutine([] { sites.clear(); });
        site->window().show();
        QApplication::processEvents();
    }
    site->activate();
    return *site;
}

void settle() { QApplication::processEvents(); }

void showPage(TUsersAdministration &window, QWidget *page)
{
    window.PageControl->setCurrentWidget(page);
    settle();
}

// ---- The audit page

void oursAuditPageOpen(benchmark::State &state, int events)
{
    TUsersAdministration &window = siteWith(events).window();
    for (auto _ : state) {
        state.PauseTiming();
        showPage(window, window.tsUsers);
        state.ResumeTiming();
        showPage(window, window.tsAudit);
    }
    if (window.tsAudit->Model()->rowCount() < TAuditTrailModel::PageSize)
        state.SkipWithError("the first page is not shown");
}

void plainAuditPageOpen(benchmark::State &state, int events)
{
    sqlite3 *db = siteWith(events).plain();
    sqlite3_stmt *page = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT rowid, EVENT_TIME, WORKSTATION, OS_USER, USER_NAME, KIND, DETAIL FROM events"
                           " ORDER BY EVENT_TIME DESC, rowid DESC LIMIT ?1",
                           -1, &page, nullptr)
        != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        sqlite3_bind_int(page, 1, TAuditTrailModel::PageSize);
        while (sqlite3_step(page) == SQLITE_ROW) {
            ++rows;
            for (int c = 1; c < 7; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(page, c));
        }
        sqlite3_reset(page);
    }
    sqlite3_finalize(page);
    if (rows != TAuditTrailModel::PageSize)
        state.SkipWithError("wrong page");
}

void registerAuditFigures()
{
    std::vector<int> sizes{bench::LargeEvents};
    if (bench::millionEventsWanted())
        sizes.push_back(bench::MillionEvents);
    for (int events : sizes) {
        const std::string suffix = "audit_page_open_" + std::to_string(events);
        benchmark::RegisterBenchmark(("ours_" + suffix).c_str(),
                                     [events](benchmark::State &s) { oursAuditPageOpen(s, events); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(("plain_" + suffix).c_str(),
                                     [events](benchmark::State &s) { plainAuditPageOpen(s, events); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    }
}
const bool auditFiguresRegistered = (registerAuditFigures(), true);

// ---- The access page

// The two neighbouring rows a selection figure alternates between.
std::pair<int, int> selectedRows(benchmark::State &state)
{
    const int first = state.range(0) == 0 ? 1 : bench::LargeUsers - 2;
    return {first, first + 1};
}

void ours_admin_select_user(benchmark::State &state)
{
    TUsersAdministration &window = siteWith(bench::LargeEvents).window();
    showPage(window, window.tsPrograms);
    window.pcPrograms->setCurrentWidget(window.tsAccessUsers);
    settle();
    const auto rows = selectedRows(state);
    bool second = false;
    for (auto _ : state) {
        window.DBGridAccessUsers->selectRow(second ? rows.second : rows.first);
        settle();
        second = !second;
    }
    if (window.MenuItems->topLevelItemCount() != 1)
        state.SkipWithError("no tree");
}
BENCHMARK(ours_admin_select_user)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Iterations(40);

// A user's row by name, then their rights with the registry's names: what
// the tree needs to show them.
struct PlainUserRights {
    explicit PlainUserRights(sqlite3 *db)
    {
        if (sqlite3_prepare_v2(db, "SELECT USER_ID, PROFILE_ID FROM users WHERE USER_NAME = ?1", -1, &user, nullptr)
                != SQLITE_OK
            || sqlite3_prepare_v2(db,
                                  "SELECT p.MENU_NAME, a.AUTHORIZED FROM uaccess a JOIN progs p"
                                  " ON p.MENU_ID = a.MENU_ID WHERE a.USER_ID = ?1",
                                  -1, &rights, nullptr)
                != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~PlainUserRights()
    {
        sqlite3_finalize(user);
        sqlite3_finalize(rights);
    }
    int read(const QString &name)
    {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(user, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        int id = 0;
        if (sqlite3_step(user) == SQLITE_ROW)
            id = sqlite3_column_int(user, 0);
        sqlite3_reset(user);
        int rows = 0;
        sqlite3_bind_int(rights, 1, id);
        while (sqlite3_step(rights) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(rights, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(rights, 1));
            ++rows;
        }
        sqlite3_reset(rights);
        return rows;
    }
    sqlite3_stmt *user = nullptr;
    sqlite3_stmt *rights = nullptr;
};

void plain_admin_select_user(benchmark::State &state)
{
    PlainUserRights plain(siteWith(bench::LargeEvents).plain());
    const auto rows = selectedRows(state);
    bool second = false;
    int read = 0;
    for (auto _ : state) {
        read = plain.read(bench::largeUserName(second ? rows.second : rows.first));
        second = !second;
    }
    if (read != bench::LargeRegistered)
        state.SkipWithError("wrong rights");
}
BENCHMARK(plain_admin_select_user)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Iterations(40);

void ours_admin_page_switch(benchmark::State &state)
{
    TUsersAdministration &window = siteWith(bench::LargeEvents).window();
    bool access = true;
    for (auto _ : state) {
        showPage(window, access ? window.tsPrograms : window.tsUsers);
        access = !access;
    }
}
BENCHMARK(ours_admin_page_switch)->Unit(benchmark::kMillisecond)->Iterations(40);

void plain_admin_page_switch(benchmark::State &state)
{
    PlainUserRights plain(siteWith(bench::LargeEvents).plain());
    int read = 0;
    for (auto _ : state)
        read = plain.read(bench::largeUserName(1));
    if (read != bench::LargeRegistered)
        state.SkipWithError("wrong rights");
}
BENCHMARK(plain_admin_page_switch)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
