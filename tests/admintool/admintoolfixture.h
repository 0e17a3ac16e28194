#ifndef OSTREL_TESTS_ADMINTOOL_ADMINTOOLFIXTURE_H
#define OSTREL_TESTS_ADMINTOOL_ADMINTOOLFIXTURE_H

#include "admintool/adminstore.h"
#include "admintool/storecontents.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "store/audittrail.h"
#include "store/scrambler.h"
#include "tests/support/tempstore.h"
#include "tests/support/testpasswords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

// A fresh store opened as the tool opens it, with helpers that write rows
// straight into its tables (no data-module rules), so that a test can
// build any state, a damaged one included.
class AdminToolFixture : public ::testing::Test
{
protected:
    void SetUp() override { openStore(); }
    void TearDown() override
    {
        admin.reset();
        store.reset();
    }

    // A new empty store in place of the current one.
    void openStore()
    {
        admin.reset();
        store = std::make_unique<TempStore>();
        admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    }
    QString db() const { return admin->databaseName(); }

    std::unique_ptr<odb::Table> table(const char *file)
    {
        auto t = std::make_unique<odb::Table>();
        t->setDatabaseName(db());
        t->setTableName(QLatin1String(file));
        t->open();
        return t;
    }
    static void set(odb::Table &t, const char *field, const QVariant &value)
    {
        t.fieldByName(QLatin1String(field))->setValue(value);
    }

    int maxPlusOne(const char *sql)
    {
        odb::Query q;
        q.setDatabaseName(db());
        q.setSql({QLatin1String(sql)});
        q.open();
        return q.value().toInt() + 1;
    }
    int addProfile(const QString &name, int hide)
    {
        const int id = maxPlusOne("Select Max(PROF_ID) From Profiles");
        auto t = table("profiles.DB");
        t->append();
        set(*t, "PROF_DESCRIPTION", name);
        set(*t, "PROF_ID", id);
        set(*t, "HIDE_DISABLE_MENU", hide);
        set(*t, "MUST_CHANGE_PWD", true);
        set(*t, "INTERVAL_CHANGE_PWD", 30);
        t->post();
        return id;
    }
    int addUser(const QString &name, int profileId)
    {
        const int id = maxPlusOne("Select Max(USER_ID) From Users");
        auto t = table("users.DB");
        t->append();
        set(*t, "USER_NAME", name);
        set(*t, "REAL_NAME", name + QStringLiteral(" Silva, \"o\" ú"));
        set(*t, "USER_PWD", TestPasswords::Reference(admin->database()->store(), id, QStringLiteral("pw")));
        set(*t, "USER_ID", id);
        set(*t, "PROFILE_ID", profileId);
        set(*t, "USER_ACTIVE", true);
        set(*t, "USER_EXPIRE", false);
        t->post();
        return id;
    }
    int addItem(const QString &name)
    {
        const int id = maxPlusOne("Select Max(MENU_ID) From Progs");
        auto t = table("progs.DB");
        t->append();
        set(*t, "MENU_NAME", name);
        set(*t, "MENU_ID", id);
        set(*t, "MENU_CAPTION", QStringLiteral("&") + name);
        t->post();
        return id;
    }
    void addRight(bool user, int owner, int menu, const QVariant &authorized)
    {
        auto t = table(user ? "uaccess.db" : "paccess.db");
        t->append();
        set(*t, user ? "USER_ID" : "PROF_ID", owner);
        set(*t, "MENU_ID", menu);
        if (authorized.isValid())
            set(*t, "AUTHORIZED", authorized);
        t->post();
    }

    // A sound store: two profiles, three users (one without a profile),
    // four items, a row for every owner and item (master's included).
    void buildSoundStore()
    {
        const int hide = addProfile(QStringLiteral("Caixa"), 1);
        const int grey = addProfile(QStringLiteral("Gerência, \"sênior\""), 2);
        QList<int> users = {1}; // master
        users << addUser(QStringLiteral("ana"), hide) << addUser(QStringLiteral("bia"), grey)
              << addUser(QStringLiteral("caio"), 0);
        const QStringList names = {"mnuFile", "actNew", "actOpen", "mnuHelp"};
        int k = 0;
        for (const QString &name : names) {
            const int menu = addItem(name);
            for (int u : users)
                addRight(true, u, menu, ++k % 3 == 0 ? QVariant() : QVariant(k % 2 == 0));
            addRight(false, hide, menu, k % 2 == 1);
            addRight(false, grey, menu, k % 3 == 1);
        }
    }

    // Every effective right of the store as one sorted string: the first
    // row of each owner and item, by names.
    QString rightsByName()
    {
        const TStoreContents c = TStoreContents::read(db());
        QStringList out;
        auto add = [&](const char *kind, const QList<TStoreContents::Right> &rights, bool user) {
            QSet<QPair<int, int>> seen;
            for (const auto &r : rights) {
                if (seen.contains({r.ownerId, r.menuId}))
                    continue;
                seen.insert({r.ownerId, r.menuId});
                const QString owner = user ? c.userById(r.ownerId)->name
                                           : c.profileById(r.ownerId)->name;
                out << QStringLiteral("%1 %2 %3=%4")
                           .arg(QLatin1String(kind), owner, c.itemById(r.menuId)->name,
                                r.authorized.isValid() ? r.authorized.toString()
                                                       : QStringLiteral("-"));
            }
        };
        add("user", c.userRights, true);
        add("profile", c.profileRights, false);
        std::sort(out.begin(), out.end());
        return out.join(QLatin1Char('\n'));
    }

    // Users and profiles without ids: "name|real|profile|active|expire|date".
    QString ownersByName()
    {
        const TStoreContents c = TStoreContents::read(db());
        QStringList out;
        for (const auto &u : c.users) {
            const auto *p = c.profileById(u.profileId);
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(u.name, u.realName, p ? p->name : QString())
                       .arg(u.active)
                       .arg(u.expire)
                       .arg(u.expiration.toString(Qt::ISODate));
        }
        for (const auto &p : c.profiles)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(p.name, p.interval.toString())
                       .arg(p.mustChange)
                       .arg(p.hideDisable.toString());
        return out.join(QLatin1Char('\n'));
    }

    // The administrator the tool's commands log in, with the password in a
    // file of the work folder: the superuser unless a test names another
    // (or none, with an empty name).
    QString loginName = QStringLiteral("master");
    QString loginPassword; // empty: the superuser's
    QStringList loginArguments()
    {
        if (loginName.isEmpty())
            return {};
        const QString password = loginPassword.isEmpty() ? store->masterPassword() : loginPassword;
        const QString file = writeFile(work.path(), QStringLiteral("adminpw"), password.toUtf8() + "\n");
        return {QStringLiteral("--admin"), loginName, QStringLiteral("--admin-password-file"), file};
    }
    // Whether e is the record of one of the tool's own logins.
    static bool isToolLogin(const AuditTrail::Event &e)
    {
        return e.kind == AuditTrail::kindCode(AuditTrail::Kind::LoginSucceeded)
            && e.detail == QLatin1String("ostreladmin");
    }

#ifdef OSTRELADMIN_BINARY
    // One run of ostreladmin on this fixture's store: arguments (the command
    // first), then the store's folder and its table password from a file
    // and the login (loginArguments()), without the offscreen platform the
    // tests run on.
    struct ToolRun {
        int exitCode = -1;
        QString out;
        QString err;
    };
    ToolRun runTool(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        const QString pw = writeFile(work.path(), QStringLiteral("pw"), store->tablePassword().toUtf8() + "\n");
        process.start(QStringLiteral(OSTRELADMIN_BINARY),
                      arguments + QStringList{QStringLiteral("--dir"), store->dir(), QStringLiteral("--password-file"), pw}
                          + loginArguments());
        EXPECT_TRUE(process.waitForFinished(120000));
        ToolRun r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
#endif

    QString writeFile(const QString &dir, const QString &name, const QByteArray &content)
    {
        QDir().mkpath(dir);
        QFile file(QDir(dir).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir work;
    std::unique_ptr<TempStore> store;
    std::unique_ptr<TAdminStore> admin;
};

#endif
