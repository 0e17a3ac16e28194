// The import of a large site's CSV files beside the plain bulk insert of
// the same rows:
// - import_large: 50 profiles, 2,000 users, 560 items (a host of 10 menus
//   of 5 submenus of 10 items) and every owner's right to every item, about
//   1.15 million rights rows, read from the files `ostreladmin export`
//   writes into a fresh store. Ours is the tool's import in process (read,
//   validate, write); plain reads the same files line by line and inserts
//   the same rows with prepared statements in one transaction.
// The files are made once and kept in the temporary folder between runs.
// Each side also reports its peak resident memory (the process's, from the
// start of the run) as the counter peak_rss_mib; ours goes to the memory
// figures too.
#include "plainsqlite.h"
#include "ratio.h"

#include "admintool/adminstore.h"
#include "admintool/csv.h"
#include "admintool/storeexport.h"
#include "admintool/storeimport.h"
#include "store/passwordhash.h"
#include "store/scrambler.h"
#include "tests/support/tempstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

constexpr int Profiles = 50;
constexpr int Users = 2000;
constexpr int Menus = 10;
constexpr int Submenus = 5;
constexpr int ItemsPerSubmenu = 10;
constexpr int Items = Menus * (1 + Submenus * (1 + ItemsPerSubmenu)); // 560
constexpr int RightsRows = (Profiles + Users) * Items;
const QString InitialPassword = QStringLiteral("Troque-Ja-2024");

QString profileName(int p) { return QStringLiteral("Perfil %1").arg(p, 2, 10, QLatin1Char('0')); }
QString userName(int u) { return QStringLiteral("u%1").arg(u, 5, 10, QLatin1Char('0')); }

// Every item's name and caption, each menu before its submenus and each
// submenu before its items.
QList<QPair<QString, QString>> itemNames()
{
    QList<QPair<QString, QString>> items;
    for (int m = 0; m < Menus; ++m) {
        items.append({QStringLiteral("mnu%1").arg(m), QStringLiteral("Menu %1").arg(m)});
        for (int s = 0; s < Submenus; ++s) {
            items.append({QStringLiteral("mnu%1_%2").arg(m).arg(s), QStringLiteral("Submenu %1.%2").arg(m).arg(s)});
            for (int i = 0; i < ItemsPerSubmenu; ++i)
                items.append({QStringLiteral("act%1_%2_%3").arg(m).arg(s).arg(i),
                              QStringLiteral("Item %1.%2.%3").arg(m).arg(s).arg(i)});
        }
    }
    return items;
}

void writeFile(const QString &path, const std::function<void(QIODevice &)> &rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the site's files");
    rows(file);
    if (!file.commit())
        throw std::runtime_error("cannot write the site's files");
}

// The site's four files, made at first use and kept: a later run finds
// them complete (the rights file is written last, whole or not at all).
QString siteFiles()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("ostrel-bench-largesite-1"));
    const QDir out(dir);
    if (QFile::exists(out.filePath(StoreExport::rightsFile())))
        return dir;
    QDir().mkpath(dir);
    const auto items = itemNames();
    writeFile(out.filePath(StoreExport::profilesFile()), [](QIODevice &f) {
        f.write(Csv::record(StoreExport::profilesHeader()));
        for (int p = 0; p < Profiles; ++p)
            f.write(Csv::record({profileName(p), QStringLiteral("90"), QStringLiteral("1"), QStringLiteral("1")}));
    });
    writeFile(out.filePath(StoreExport::usersFile()), [](QIODevice &f) {
        f.write(Csv::record(StoreExport::usersHeader()));
        for (int u = 0; u < Users; ++u)
            f.write(Csv::record({userName(u), QStringLiteral("Pessoa %1").arg(u), profileName(u % Profiles),
                                 QStringLiteral("1"), QStringLiteral("0"), QString()}));
    });
    writeFile(out.filePath(StoreExport::itemsFile()), [&](QIODevice &f) {
        f.write(Csv::record(StoreExport::itemsHeader()));
        for (const auto &item : items)
            f.write(Csv::record({item.first, item.second}));
    });
    // Rights as an export writes them: users' rows, then profiles'.
    writeFile(out.filePath(StoreExport::rightsFile()), [&](QIODevice &f) {
        f.write(Csv::record(StoreExport::rightsHeader()));
        for (int u = 0; u < Users; ++u) {
            for (int i = 0; i < Items; ++i)
                f.write(Csv::record({QStringLiteral("user"), userName(u), items.at(i).first,
                                     (u + i) % 3 == 0 ? QStringLiteral("1") : QStringLiteral("0")}));
        }
        for (int p = 0; p < Profiles; ++p) {
            for (int i = 0; i < Items; ++i)
                f.write(Csv::record({QStringLiteral("profile"), profileName(p), items.at(i).first,
                                     (p + i) % 2 == 0 ? QStringLiteral("1") : QStringLiteral("0")}));
        }
    });
    return dir;
}

// Peak resident memory of the process since resetPeak(), in MiB.
void resetPeak()
{
    // What an earlier run freed goes back to the system first, so that the
    // peak is this run's own.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void ours_import_large(benchmark::State &state)
{
    const QString files = siteFiles();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<TempStore>();
        auto admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
        admin->ensureSecurityTables();
        resetPeak();
        state.ResumeTiming();
        TStoreImport import(admin->databaseName());
        if (!import.load(files) || !import.setInitialPassword(InitialPassword)) {
            state.SkipWithError(qPrintable(import.problems().join(QLatin1Char('\n'))));
            break;
        }
        import.apply();
        state.PauseTiming();
        peak = qMax(peak, peakMiB());
        admin.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_mib"] = peak;
    state.counters["rows"] = RightsRows;
    bench::recordMemory("import_large", peak);
}
BENCHMARK(ours_import_large)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The plain side

// A raw SQLCipher connection to the store, for the plain-SQL side.
using Plain = bench::PlainSqlite;
using bench::bindText;
using bench::columnText;

// The data lines of a file the generator wrote (no field there needs
// quotes), split at the commas.
template <typename Fn>
void forEachLine(const QString &path, Fn &&fn)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the site's files");
    file.readLine(); // the header
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        fn(line.split(','));
    }
}

// The same rows as the import writes, from the same files: profiles,
// users (with the initial password hashed and the mark to change it),
// items and the rights rows, identifiers given in file order.
void plainImport(Plain &p, const QString &files)
{
    const QDir dir(files);
    sqlite3_stmt *profile = p.prepare(
        "INSERT INTO profiles (PROF_DESCRIPTION, PROF_ID, INTERVAL_CHANGE_PWD, MUST_CHANGE_PWD,"
        " HIDE_DISABLE_MENU) VALUES (?1, ?2, ?3, ?4, ?5)");
    sqlite3_stmt *user = p.prepare(
        "INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, USER_EXPIRE, USER_ACTIVE,"
        " PROFILE_ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    sqlite3_stmt *mark = p.prepare("INSERT INTO pwdchange (USER_ID, SINCE) VALUES (?1, ?2)");
    sqlite3_stmt *item = p.prepare("INSERT INTO progs (MENU_NAME, MENU_ID, MENU_CAPTION) VALUES (?1, ?2, ?3)");
    sqlite3_stmt *userRight = p.prepare("INSERT INTO uaccess (USER_ID, MENU_ID, AUTHORIZED) VALUES (?1, ?2, ?3)");
    sqlite3_stmt *profileRight =
        p.prepare("INSERT INTO paccess (PROF_ID, MENU_ID, AUTHORIZED) VALUES (?1, ?2, ?3)");
    sqlite3_stmt *hashRow = p.prepare(
        "INSERT INTO pwdhash (PWD_REF, USER_ID, HASH, SET_AT) VALUES (?1, ?2, ?3, ?4)");
    const QByteArray since = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(19).toUtf8();

    p.exec("BEGIN IMMEDIATE");
    QHash<QByteArray, int> profileIds, userIds, itemIds;
    forEachLine(dir.filePath(StoreExport::profilesFile()), [&](const QList<QByteArray> &f) {
        const int id = profileIds.size() + 1;
        profileIds.insert(f.at(0), id);
        bindText(profile, 1, f.at(0));
        sqlite3_bind_int(profile, 2, id);
        sqlite3_bind_int(profile, 3, f.at(1).toInt());
        sqlite3_bind_int(profile, 4, f.at(2).toInt());
        sqlite3_bind_int(profile, 5, f.at(3).toInt());
        p.run(profile);
    });
    forEachLine(dir.filePath(StoreExport::usersFile()), [&](const QList<QByteArray> &f) {
        const int id = userIds.size() + 2; // after the superuser
        userIds.insert(f.at(0), id);
        bindText(user, 1, f.at(0));
        bindText(user, 2, f.at(1));
        // Each user's password hashed on its own, as ours does, at the
        // store's cost (the tests' store builder's).
        const QByteArray ref = QStringLiteral("~H~%1").arg(id, 17, 10, QLatin1Char('0')).toUtf8();
        bindText(user, 3, ref);
        sqlite3_bind_int(user, 4, id);
        sqlite3_bind_int(user, 5, f.at(4).toInt());
        sqlite3_bind_int(user, 6, f.at(3).toInt());
        sqlite3_bind_int(user, 7, profileIds.value(f.at(2)));
        p.run(user);
        bindText(hashRow, 1, ref);
        sqlite3_bind_int(hashRow, 2, id);
        bindText(hashRow, 3, PasswordHash::Hash(InitialPassword, TestHashCost).toUtf8());
        bindText(hashRow, 4, since);
        p.run(hashRow);
        sqlite3_bind_int(mark, 1, id);
        bindText(mark, 2, since);
        p.run(mark);
    });
    forEachLine(dir.filePath(StoreExport::itemsFile()), [&](const QList<QByteArray> &f) {
        const int id = itemIds.size() + 1;
        itemIds.insert(f.at(0), id);
        bindText(item, 1, f.at(0));
        sqlite3_bind_int(item, 2, id);
        bindText(item, 3, f.at(1));
        p.run(item);
    });
    forEachLine(dir.filePath(StoreExport::rightsFile()), [&](const QList<QByteArray> &f) {
        const bool isUser = f.at(0) == "user";
        sqlite3_stmt *right = isUser ? userRight : profileRight;
        sqlite3_bind_int(right, 1, (isUser ? userIds : profileIds).value(f.at(1)));
        sqlite3_bind_int(right, 2, itemIds.value(f.at(2)));
        sqlite3_bind_int(right, 3, f.at(3).toInt());
        p.run(right);
    });
    p.exec("COMMIT");
}

void plain_import_large(benchmark::State &state)
{
    const QString files = siteFiles();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<TempStore>();
        TAdminStore(store->dir(), store->tablePassword()).ensureSecurityTables();
        resetPeak();
        state.ResumeTiming();
        {
            Plain plain(store->dir(), store->scrambledPassword());
            plainImport(plain, files);
        }
        state.PauseTiming();
        peak = qMax(peak, peakMiB());
        store.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_mib"] = peak;
    state.counters["rows"] = RightsRows;
}
BENCHMARK(plain_import_large)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
