// Crash tests: a child process runs one multi-row operation on a copy of a
// prepared store and is killed (SIGKILL) at a chosen file operation inside
// it, at many points in turn. After each kill the store must open, pass
// SQLite's integrity check, keep the rights invariants and hold either the
// state before the operation or the state after it.
//
// OSTREL_CRASH_POINTS (default 30) sets how many points over all file
// operations are tried, and half as many over the writes and syncs alone.
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "tests/support/tempstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <set>

namespace {

const QString TablePassword = QStringLiteral("secret");

struct Counts {
    long all = 0;
    long changing = 0;
};

int pointCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("OSTREL_CRASH_POINTS", &ok);
    return ok && n > 0 ? n : 30;
}

// Every row of a table in rowid order, one string.
QString dumpTable(odb::Store &store, const QString &table)
{
    odb::Statement st(store, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(odb::quoteIdentifier(table)));
    QString out;
    while (st.step()) {
        QStringList values;
        for (int c = 0; c < st.columnCount(); ++c) {
            const QVariant v = st.raw(c);
            // A password's reference is random, different in every run:
            // compared by its form (its hash is an invariant below).
            if (v.isValid() && PasswordVault::IsReference(v.toString()))
                values << QStringLiteral("ref");
            else
                values << (v.isValid() ? v.toString() : QStringLiteral("-"));
        }
        out += values.join(QLatin1Char('|')) + QLatin1Char(';');
    }
    return out;
}

qint64 scalar(odb::Store &store, const QString &sql)
{
    odb::Statement st(store, sql);
    return st.step() ? st.int64(0) : -1;
}

struct StoreState {
    QString error; // empty when the store opened and kept its invariants
    QMap<QString, QString> tables;
};

const QStringList TableNames = {QStringLiteral("Users"), QStringLiteral("Profiles"), QStringLiteral("Progs"),
                                QStringLiteral("UAccess"), QStringLiteral("PAccess"), QStringLiteral("History")};

// Opens the store with any of the plain passwords, checks it and reads it.
StoreState inspect(const QString &dir, const QStringList &plainPasswords)
{
    StoreState state;
    QStringList keys;
    for (const QString &p : plainPasswords)
        keys << Scrambler::Scramble(p);
    try {
        std::unique_ptr<odb::Store> store = odb::Store::open(dir, keys);
        store->checkIntegrity();
        const struct {
            const char *what;
            const char *sql;
        } invariants[] = {
            {"a user lacks a rights row for an item, or has two",
             "SELECT COUNT(*) FROM Users u, Progs p WHERE (SELECT COUNT(*) FROM UAccess a"
             " WHERE a.USER_ID = u.USER_ID AND a.MENU_ID = p.MENU_ID) <> 1"},
            {"a profile lacks a rights row for an item, or has two",
             "SELECT COUNT(*) FROM Profiles f, Progs p WHERE (SELECT COUNT(*) FROM PAccess a"
             " WHERE a.PROF_ID = f.PROF_ID AND a.MENU_ID = p.MENU_ID) <> 1"},
            {"a user rights row of no user or item",
             "SELECT COUNT(*) FROM UAccess WHERE USER_ID NOT IN (SELECT USER_ID FROM Users)"
             " OR MENU_ID NOT IN (SELECT MENU_ID FROM Progs)"},
            {"a profile rights row of no profile or item",
             "SELECT COUNT(*) FROM PAccess WHERE PROF_ID NOT IN (SELECT PROF_ID FROM Profiles)"
             " OR MENU_ID NOT IN (SELECT MENU_ID FROM Progs)"},
            {"a user of a profile that is not there",
             "SELECT COUNT(*) FROM Users WHERE COALESCE(PROFILE_ID, 0) <> 0"
             " AND PROFILE_ID NOT IN (SELECT PROF_ID FROM Profiles)"},
            {"a user's password without its hash",
             "SELECT COUNT(*) FROM Users WHERE USER_PWD NOT IN (SELECT PWD_REF FROM pwdhash)"},
            {"a history row's password without its hash",
             "SELECT COUNT(*) FROM History WHERE USER_PWD NOT IN (SELECT PWD_REF FROM pwdhash)"},
            {"a history row of no user",
             "SELECT COUNT(*) FROM History WHERE USER_ID NOT IN (SELECT USER_ID FROM Users)"},
        };
        for (const auto &inv : invariants) {
            if (scalar(*store, QLatin1String(inv.sql)) != 0)
                state.error += QLatin1String(inv.what) + QLatin1Char('\n');
        }
        for (const QString &table : TableNames)
            state.tables[table] = dumpTable(*store, table);
    } catch (const odb::EDBEngineError &e) {
        state.error = e.message();
        for (const auto &entry : e.errors())
            state.error += QLatin1Char('\n') + entry.message;
    }
    return state;
}

QString describe(const QMap<QString, QString> &a, const QMap<QString, QString> &b)
{
    QStringList differ;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (b.value(it.key()) != it.value())
            differ << it.key();
    }
    return differ.join(QLatin1Char(','));
}

class CrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_EQ(runChild({QStringLiteral(CRASH_CHILD), {QStringLiteral("prepare"), store.dir(), TablePassword}}, {}), 0);
        pristine = fileBytes(odb::Store::filePath(store.dir()));
        ASSERT_FALSE(pristine.isEmpty());
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    struct Command {
        QString program;
        QStringList arguments; // "@DIR" stands for the run's directory
    };

    static std::unique_ptr<QProcess> startChild(const Command &command, const QProcessEnvironment &extra)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(command.program, command.arguments);
        return child;
    }

    // Waits for a child; returns its exit code, or -9 when a signal ended it.
    static int finishChild(QProcess &child, QString *output = nullptr)
    {
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
            return -1000;
        }
        if (output)
            *output = QString::fromLocal8Bit(child.readAll());
        if (child.exitStatus() == QProcess::CrashExit)
            return -9; // the only signal the runs send
        return child.exitCode();
    }

    static int runChild(const Command &command, const QProcessEnvironment &extra, QString *output = nullptr)
    {
        std::unique_ptr<QProcess> child = startChild(command, extra);
        return finishChild(*child, output);
    }

    // A fresh copy of the prepared store in its own directory.
    QString freshCopy(int run)
    {
        const QString dir = QDir(work.path()).filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(dir);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QFile out(odb::Store::filePath(dir));
        out.open(QIODevice::WriteOnly);
        out.write(pristine);
        out.close();
        return QFileInfo(dir).canonicalFilePath();
    }

    // One run of op on a fresh copy under the killpoint library; "" for no kill.
    std::unique_ptr<QProcess> startAt(const Command &op, const QString &killAt, const QString &dir,
                                      bool armedFromStart)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KILLPOINT_LIBRARY));
        env.insert(QStringLiteral("OSTREL_KILL_DIR"), dir);
        if (armedFromStart)
            env.insert(QStringLiteral("OSTREL_KILL_ARMED"), QStringLiteral("1"));
        env.insert(QStringLiteral("OSTREL_KILL_REPORT"), reportFile(dir));
        if (!killAt.isEmpty())
            env.insert(QStringLiteral("OSTREL_KILL_AT"), killAt);
        Command command = op;
        command.arguments.replaceInStrings(QStringLiteral("@DIR"), dir);
        return startChild(command, env);
    }

    static QString reportFile(const QString &dir) { return dir + QStringLiteral(".report"); }

    static int finishAt(QProcess &child, const QString &killAt)
    {
        QString output;
        const int code = finishChild(child, &output);
        if (code != 0 && code != -9)
            ADD_FAILURE() << "run " << killAt.toStdString() << " ended with " << code << ": "
                          << output.toStdString();
        return code;
    }

    // Kills op at many points; every store left behind must be sound and
    // hold one of the accepted states. Returns the kills that happened.
    int crashAtManyPoints(const Command &op, const QStringList &passwords, bool armedFromStart, bool changesRows,
                          const std::function<QList<QMap<QString, QString>>(const QMap<QString, QString> &before,
                                                                             const QMap<QString, QString> &after)>
                              &accepted = nullptr)
    {
        int run = 0;
        const QString beforeDir = freshCopy(run++);
        const StoreState before = inspect(beforeDir, passwords);
        EXPECT_EQ(before.error, QString());

        Counts counts;
        const QString afterDir = freshCopy(run++);
        EXPECT_EQ(finishAt(*startAt(op, QString(), afterDir, armedFromStart), QString()), 0);
        const QList<QByteArray> parts = fileBytes(reportFile(afterDir)).trimmed().split(' ');
        if (parts.size() == 2) {
            counts.all = parts[0].toLong();
            counts.changing = parts[1].toLong();
        }
        const StoreState after = inspect(afterDir, passwords);
        EXPECT_EQ(after.error, QString());
        EXPECT_EQ(before.tables != after.tables, changesRows);
        const int points = pointCount();
        std::printf("file operations on the store: %ld, of which writes and syncs: %ld\n", counts.all,
                    counts.changing);
        EXPECT_GE(counts.all, points);
        EXPECT_GE(counts.changing, 4);

        QList<QMap<QString, QString>> states{before.tables, after.tables};
        if (accepted)
            states += accepted(before.tables, after.tables);

        std::set<QString> kills;
        for (int i = 0; i < points; ++i)
            kills.insert(QStringLiteral("a:%1").arg(1 + qint64(i) * (counts.all - 1) / qMax(1, points - 1)));
        const int changingPoints = int(qMin<long>(points / 2, counts.changing));
        for (int i = 0; i < changingPoints; ++i)
            kills.insert(QStringLiteral("w:%1").arg(1 + qint64(i) * (counts.changing - 1) / qMax(1, changingPoints - 1)));

        // A few children at a time: most of a run is waiting.
        int killed = 0;
        const QStringList all(kills.begin(), kills.end());
        for (int first = 0; first < all.size(); first += Parallel) {
            const QStringList batch = all.mid(first, Parallel);
            QStringList dirs;
            std::vector<std::unique_ptr<QProcess>> children;
            for (const QString &at : batch) {
                dirs << freshCopy(run++);
                children.push_back(startAt(op, at, dirs.last(), armedFromStart));
            }
            for (int i = 0; i < batch.size(); ++i) {
                SCOPED_TRACE(batch[i].toStdString());
                if (finishAt(*children[size_t(i)], batch[i]) == -9)
                    ++killed;
                const StoreState left = inspect(dirs[i], passwords);
                EXPECT_EQ(left.error, QString());
                if (left.error.isEmpty() && !states.contains(left.tables))
                    ADD_FAILURE() << "a state between before and after; differs from before in "
                                  << describe(before.tables, left.tables).toStdString() << ", from after in "
                                  << describe(after.tables, left.tables).toStdString();
                QDir(dirs[i]).removeRecursively();
            }
        }
        EXPECT_GE(killed, points);
        return killed;
    }

    Command child(const char *op) const
    {
        return {QStringLiteral(CRASH_CHILD), {QLatin1String(op), QStringLiteral("@DIR"), TablePassword}};
    }

    static constexpr int Parallel = 4;
    TempStore store{TablePassword};
    QTemporaryDir work;
    QByteArray pristine;
};

TEST_F(CrashTest, NewUserWithItsRights)
{
    crashAtManyPoints(child("newuser"), {TablePassword}, false, true);
}

TEST_F(CrashTest, ProfileDeletionWithItsCascade)
{
    crashAtManyPoints(child("deleteprofile"), {TablePassword}, false, true);
}

TEST_F(CrashTest, UsersProfileChange)
{
    // The rights follow a profile change inside the post's transaction:
    // every kill leaves the state before or the state after, never the new
    // profile with the old rights.
    crashAtManyPoints(child("changeprofile"), {TablePassword}, false, true);
}

TEST_F(CrashTest, PasswordChangeWithItsHistoryRow)
{
    crashAtManyPoints(child("password"), {TablePassword}, false, true);
}

TEST_F(CrashTest, SetupRebuildThatChangesTheTablePassword)
{
    const Command setup{QStringLiteral(OSTRELSETUP_BINARY),
                        {QStringLiteral("--dir"), QStringLiteral("@DIR"), QStringLiteral("--password"),
                         QStringLiteral("newpw"), QStringLiteral("--old-password"), TablePassword,
                         QStringLiteral("--master-password"), QStringLiteral("Unu5ed#Pw9k")}};
    // The rebuild keeps every row: the one state is the one before, under
    // either password.
    crashAtManyPoints(setup, {TablePassword, QStringLiteral("newpw")}, true, false,
                      [](const QMap<QString, QString> &before, const QMap<QString, QString> &) {
                          return QList<QMap<QString, QString>>{before};
                      });
}

} // namespace
