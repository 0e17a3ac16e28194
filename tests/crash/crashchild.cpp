// The child of the crash tests: runs one multi-row operation on the store
// of a directory through the package's own code, then exits 0. Run under
// the killpoint library, it dies somewhere inside the operation instead.
//
//   crashchild prepare|newuser|deleteprofile|changeprofile|password DIR TABLE_PASSWORD
#include "admin/ownerrights.h"
#include "component/mudapwd.h"
#include "component/ostrel.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/dmOstrel.h"
#include "store/scrambler.h"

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
    m.tblUsers->append();
    field(m.tblUsers, "USER_NAME")->setAsString(name);
    field(m.tblUsers, "REAL_NAME")->setAsString(name);
    field(m.tblUsers, "PROFILE_ID")->setAsInteger(profileId);
    field(m.tblUsers, "USER_PWD")->setAsString(Scrambler::Scramble(password));
    m.tblUsers->post();
    return field(m.tblUsers, "USER_ID")->asInteger();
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
        " AND p.MENU_ID = UAccess.MENU_ID), (MENU_ID % 3 = 0))"));
    module.database.commit();
}

// What the administration window does when a new user is confirmed.
void newUser(Module &module)
{
    TUsers &m = *module.users;
    OwnerRightsTransaction transaction(&module.database);
    m.tblUsers->append();
    field(m.tblUsers, "USER_NAME")->setAsString(QStringLiteral("novo"));
    field(m.tblUsers, "REAL_NAME")->setAsString(QStringLiteral("Novo"));
    field(m.tblUsers, "PROFILE_ID")->setAsInteger(2);
    field(m.tblUsers, "USER_PWD")->setAsString(Scrambler::Scramble(QStringLiteral("N1")));
    field(m.tblUsers, "LAST_PWD_CHANGE")->setAsDate(QDate(2024, 5, 6));
    m.tblUsers->post();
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

// The component's own password change, through its dialog.
int changePassword(const QString &dir, const QString &tablePassword)
{
    QMainWindow window;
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
    component->SetOnLogin([](QString &name, QString &password, int &result) {
        name = QStringLiteral("u3"); // no profile: no change is due at login
        password = QStringLiteral("A");
        result = mrOk;
    });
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: crashchild OPERATION DIR TABLE_PASSWORD\n");
        return 2;
    }
    const QString op = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString tablePassword = QString::fromLocal8Bit(argv[3]);
    auto scripted = std::make_unique<ScriptedDialogs>();
    scripted->answerMessages({MbYes, MbOk, MbOk});
    setDialogService(std::move(scripted));
    try {
        if (op == QLatin1String("password"))
            return changePassword(dir, tablePassword);
        Module module(dir, tablePassword);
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
