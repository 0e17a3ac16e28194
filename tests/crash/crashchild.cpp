// The child of the crash and concurrency tests: runs one multi-row
// operation on the store of a location (directory or server URI) through
// the package's own code, then exits 0. Run under the killpoint library, it
// dies somewhere inside the operation instead.
//
//   crashchild prepare|newuser|deleteprofile|changeprofile|password LOCATION TABLE_PASSWORD
//   crashchild newusers LOCATION TABLE_PASSWORD PREFIX COUNT   (COUNT new users)
//   crashchild logins LOCATION TABLE_PASSWORD USER COUNT       (COUNT logins, password "A")
//   crashchild holdwrite LOCATION TABLE_PASSWORD SQL 0         (see holdWrite)
#include "admin/ownerrights.h"
#include "component/mudapwd.h"
#include "component/ostrel.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/writeerrors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/dmOstrel.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/serverpassword.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <dlfcn.h>
#include <memory>

namespace {

const QString DatabaseName = QStringLiteral("dbCrash");

// Marks the start and the end of the operation for the killpoint library,
// when it is loaded.
void killpoint(const char *name)
{
    if (auto fn = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, name)))
        fn();
}

odb::Field *field(odb::Table *table, const char *name)
{
    return table->fieldByName(QLatin1String(name));
}

// The data module open on the store, as the component opens it.
struct Module {
    odb::Database database;
    std::unique_ptr<TUsers> users;

    Module(const QString &dir, const QString &tablePassword)
    {
        ServerPassword::Install();
        odb::Session::instance().addPassword(Scrambler::Scramble(tablePassword));
        database.setDatabaseName(DatabaseName);
        database.setDriverName(QStringLiteral("STANDARD"));
        database.setParams({QStringLiteral("PATH=") + dir});
        database.open();
        users = std::make_unique<TUsers>();
        Users = users.get();
        users->setDatabaseName(DatabaseName);
        for (odb::Table *table : {users->tblProfiles, users->tblUsers, users->tblProgs,
                                  users->tblHistory, users->tblUAccess, users->tblPAccess})
            table->open();
    }
};

int addProfile(TUsers &m, const QString &description)
{
    m.tblProfiles->append();
    field(m.tblProfiles, "PROF_DESCRIPTION")->setAsString(description);
    m.tblProfiles->post();
    return field(m.tblProfiles, "PROF_ID")->asInteger();
}

int addUser(TUsers &m, const QString &name, int profileId, const QString &password)
{
    odb::Store &store = m.tblUsers->database()->store();
    const PasswordVault::Prepared hashed = PasswordVault::Prepare(store, password);
    m.tblUsers->append();
    field(m.tblUsers, "USER_NAME")->setAsString(name);
    field(m.tblUsers, "REAL_NAME")->setAsString(name);
    field(m.tblUsers, "PROFILE_ID")->setAsInteger(profileId);
    field(m.tblUsers, "USER_PWD")->setAsString(hashed.reference);
    m.tblUsers->post();
    const int userId = field(m.tblUsers, "USER_ID")->asInteger();
    PasswordVault::Keep(store, userId, hashed);
    return userId;
}

// Profiles, users and a registry of menu items with every rights row, as
// the administration window leaves them.
void prepare(Module &module)
{
    TUsers &m = *module.users;
    QList<int> profiles;
    for (int p = 1; p <= 4; ++p)
        profiles.append(addProfile(m, QStringLiteral("Perfil %1").arg(p)));
    for (int u = 1; u <= 12; ++u)
        addUser(m, QStringLiteral("u%1").arg(u), u % 3 == 0 ? 0 : profiles[u % 4], QStringLiteral("A"));
    module.database.startTransaction();
    for (int i = 1; i <= 150; ++i) {
        m.tblProgs->append();
        field(m.tblProgs, "MENU_NAME")->setAsString(QStringLiteral("mnuItem%1").arg(i));
        field(m.tblProgs, "MENU_CAPTION")->setAsString(QStringLiteral("Item %1").arg(i));
        m.tblProgs->post();
        m.InsProgToUAccess->execSql();
        m.InsProgToPAccess->execSql();
    }
    odb::Store &store = module.database.store();
    store.exec(QStringLiteral("UPDATE PAccess SET AUTHORIZED = (MENU_ID + PROF_ID) % 2"));
    store.exec(QStringLiteral(
        "UPDATE UAccess SET AUTHORIZED = COALESCE((SELECT p.AUTHORIZED FROM PAccess p, Users u"
        " WHERE u.USER_ID = UAccess.USER_ID AND p.PROF_ID = u.PROFILE_ID"
        " AND p.MENU_ID = UAccess.MENU_ID), CASE WHEN MENU_ID % 3 = 0 THEN 1 ELSE 0 END)"));
    module.database.commit();
}

// What the administration window does when a new user is confirmed.
void newUser(Module &module, const QString &name = QStringLiteral("novo"))
{
    TUsers &m = *module.users;
    const PasswordVault::Prepared hashed = PasswordVault::Prepare(module.database.store(), QStringLiteral("N1"));
    OwnerRightsTransaction transaction(&module.database);
    m.tblUsers->append();
    field(m.tblUsers, "USER_NAME")->setAsString(name);
    field(m.tblUsers, "REAL_NAME")->setAsString(name);
    field(m.tblUsers, "PROFILE_ID")->setAsInteger(2);
    field(m.tblUsers, "USER_PWD")->setAsString(hashed.reference);
    field(m.tblUsers, "LAST_PWD_CHANGE")->setAsDate(QDate(2024, 5, 6));
    m.tblUsers->post();
    PasswordVault::Keep(module.database.store(), field(m.tblUsers, "USER_ID")->asInteger(), hashed);
    AddOwnerRights(m.tblUAccess, QStringLiteral("USER_ID"), field(m.tblUsers, "USER_ID")->asInteger());
    m.UpdateUFromProfile->execSql();
    transaction.commit();
}

void deleteProfile(Module &module)
{
    TUsers &m = *module.users;
    if (!m.tblProfiles->findKey({QStringLiteral("Perfil 2")}))
        throw std::runtime_error("no profile");
    m.tblProfiles->remove();
}

void changeProfile(Module &module)
{
    TUsers &m = *module.users;
    if (!m.tblUsers->findKey({QStringLiteral("u5")}))
        throw std::runtime_error("no user");
    m.tblUsers->edit();
    field(m.tblUsers, "PROFILE_ID")->setAsInteger(4);
    m.tblUsers->post();
}

// A host window with the component on it, logging in as user (password "A").
TOstrel *hostComponent(QMainWindow &window, const QString &dir, const QString &tablePassword, const QString &user)
{
    QMenuBar *bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    bar->addMenu(QStringLiteral("Arquivo"))->setObjectName(QStringLiteral("mnuFile"));
    auto *component = new TOstrel(&window);
    component->setObjectName(QStringLiteral("Ostrel1"));
    component->SetDatabaseName(DatabaseName);
    component->SetDatabaseDir(dir);
    component->SetPassword(tablePassword);
    component->SetMenu(bar);
    component->FinishLoading();
    component->SetOnLogin([user](QString &name, QString &password, int &result) {
        name = user;
        password = QStringLiteral("A");
        result = mrOk;
    });
    return component;
}

// Logs in count times; 0 when every one succeeded.
int logins(const QString &dir, const QString &tablePassword, const QString &user, int count)
{
    QMainWindow window;
    TOstrel *component = hostComponent(window, dir, tablePassword, user);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            if (!component->Login())
                ++failures;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "login %d: %s\n", i, error.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 5;
}

// Adds count users named prefix1..prefixN, each as the window does; 0 when
// every one was stored.
// A store kept busy past its wait by the other writers refuses the write
// whole and asks to try again, as a person would: the child does, a few
// times. Any other failure counts at once.
int newUsers(Module &module, const QString &prefix, int count)
{
    int failures = 0;
    for (int i = 1; i <= count; ++i) {
        for (int attempt = 1;; ++attempt) {
            try {
                newUser(module, prefix + QString::number(i));
                break;
            } catch (const odb::EDBEngineError &error) {
                module.users->tblUsers->cancel(); // the refused row is not kept
                if (error.errorCode() == odb::StoreBusy && attempt < 5)
                    continue;
                std::fprintf(stderr, "new user %d: %s\n", i, error.what());
                ++failures;
                break;
            } catch (const std::exception &error) {
                std::fprintf(stderr, "new user %d: %s\n", i, error.what());
                ++failures;
                break;
            }
        }
    }
    return failures == 0 ? 0 : 5;
}

// The component's own password change, through its dialog.
int changePassword(const QString &dir, const QString &tablePassword)
{
    QMainWindow window;
    // u3 has no profile: no change is due at login.
    TOstrel *component = hostComponent(window, dir, tablePassword, QStringLiteral("u3"));
    if (!component->Login())
        return 3;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [] {
        if (uMudaPwd && uMudaPwd->isVisible()) {
            uMudaPwd->SenhaAntiga->setText(QStringLiteral("A"));
            uMudaPwd->Password1->setText(QStringLiteral("B2"));
            uMudaPwd->Password2->setText(QStringLiteral("B2"));
            killpoint("ostrel_killpoint_arm");
            uMudaPwd->OKBtnClick();
        }
    });
    typist.start(1);
    component->ChangeUserPassword();
    killpoint("ostrel_killpoint_report");
    return component->User()->Password == QLatin1String("B2") ? 0 : 4;
}

// Another workstation in the middle of a write: runs the statement in a
// transaction, says "written" on stdout and commits once a line comes on
// stdin.
int holdWrite(Module &module, const QString &sql)
{
    module.database.startTransaction();
    module.database.store().exec(sql);
    std::puts("written");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    module.database.commit();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: crashchild OPERATION LOCATION TABLE_PASSWORD [NAME COUNT]\n");
        return 2;
    }
    const QString op = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString tablePassword = QString::fromLocal8Bit(argv[3]);
    auto scripted = std::make_unique<ScriptedDialogs>();
    scripted->answerMessages({MbYes, MbOk, MbOk});
    setDialogService(std::move(scripted));
    try {
        const QString name = argc == 6 ? QString::fromLocal8Bit(argv[4]) : QString();
        const int count = argc == 6 ? QByteArray(argv[5]).toInt() : 0;
        if (op == QLatin1String("password"))
            return changePassword(dir, tablePassword);
        if (op == QLatin1String("logins"))
            return logins(dir, tablePassword, name, count);
        Module module(dir, tablePassword);
        if (op == QLatin1String("newusers"))
            return newUsers(module, name, count);
        if (op == QLatin1String("holdwrite"))
            return holdWrite(module, name);
        killpoint("ostrel_killpoint_arm");
        if (op == QLatin1String("prepare"))
            prepare(module);
        else if (op == QLatin1String("newuser"))
            newUser(module);
        else if (op == QLatin1String("deleteprofile"))
            deleteProfile(module);
        else if (op == QLatin1String("changeprofile"))
            changeProfile(module);
        else
            return 2;
        killpoint("ostrel_killpoint_report");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "crashchild %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
