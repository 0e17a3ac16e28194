#ifndef OSTREL_TESTS_COMPONENT_COMPONENTFIXTURE_H
#define OSTREL_TESTS_COMPONENT_COMPONENTFIXTURE_H

#include "component/login.h"
#include "component/mudapwd.h"
#include "component/ostrel.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/dmOstrel.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "tests/support/tempstore.h"
#include "tests/support/testpasswords.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The control that Tab moves to from w (the next one in the focus chain
// that takes the focus by Tab).
inline QWidget *nextTabStop(QWidget *w)
{
    QWidget *next = w->nextInFocusChain();
    while (next != w && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

// Acts on the package dialogs from inside their modal loops: each time
// uLogin or uMudaPwd is visible, the next queued action for it runs. A
// dialog that shows up with no action left is cancelled and counted.
class DialogDriver : public QObject
{
public:
    using LoginAction = std::function<void(TLogin &)>;
    using MudaAction = std::function<void(TMudaPwd &)>;

    DialogDriver()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    void onLogin(LoginAction action) { m_login.push_back(std::move(action)); }
    void onMudaPwd(MudaAction action) { m_muda.push_back(std::move(action)); }

    // Types into TMudaPwd and presses OK.
    void change(const QString &oldPwd, const QString &newPwd, const QString &again)
    {
        onMudaPwd([=](TMudaPwd &d) {
            d.SenhaAntiga->setText(oldPwd);
            d.Password1->setText(newPwd);
            d.Password2->setText(again);
            d.OKBtnClick();
        });
    }
    void change(const QString &oldPwd, const QString &newPwd) { change(oldPwd, newPwd, newPwd); }
    void cancelMudaPwd() { onMudaPwd([](TMudaPwd &d) { d.reject(); }); }
    void typeLogin(const QString &name, const QString &password)
    {
        onLogin([=](TLogin &d) {
            d.Usuario->setText(name);
            d.Senha->setText(password);
            d.accept();
        });
    }

    int unexpected() const { return m_unexpected; }
    int loginShown() const { return m_loginShown; }
    int mudaShown() const { return m_mudaShown; }
    bool idle() const { return m_login.empty() && m_muda.empty(); }

private:
    void tick()
    {
        if (uLogin && uLogin->isVisible() && uLogin != m_busyLogin) {
            m_busyLogin = uLogin;
            ++m_loginShown;
            run(m_login, *uLogin);
            m_busyLogin = nullptr;
        }
        if (uMudaPwd && uMudaPwd->isVisible() && uMudaPwd != m_busyMuda) {
            m_busyMuda = uMudaPwd;
            ++m_mudaShown;
            run(m_muda, *uMudaPwd);
            m_busyMuda = nullptr;
        }
    }

    template <typename Queue, typename Dialog>
    void run(Queue &queue, Dialog &dialog)
    {
        if (queue.empty()) {
            ++m_unexpected;
            dialog.reject();
            return;
        }
        auto action = std::move(queue.front());
        queue.pop_front();
        action(dialog);
    }

    QTimer m_timer;
    std::deque<LoginAction> m_login;
    std::deque<MudaAction> m_muda;
    QObject *m_busyLogin = nullptr;
    QObject *m_busyMuda = nullptr;
    int m_unexpected = 0;
    int m_loginShown = 0;
    int m_mudaShown = 0;
};

// A host window with a menu bar and a fresh store; the component is made by
// makeComponent(). Messages go to ScriptedDialogs.
//
// Menu (names; "-" separators):
//   mnuFile: actNew, actOpen, -, actExit
//   mnuEdit: actCut, actCopy, mnuSpecial: actSpecial1, actSpecial2
//   mnuHelp: actAbout
class ComponentFixture : public ::testing::Test
{
protected:
    static constexpr const char *kDatabaseName = "dbOstrelTest";

    void SetUp() override
    {
        store = std::make_unique<TempStore>();
        auto owned = std::make_unique<ScriptedDialogs>();
        scripted = owned.get();
        previousDialogs = setDialogService(std::move(owned));
        // The superuser's failed logins wait progressively; tests record
        // the waits instead of sleeping them.
        SecurityClock::setSleeper([this](int ms) { sleeps.append(ms); });
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("MainForm"));
        buildMenu(window->menuBar());
    }

    void TearDown() override
    {
        // The clock a test set may read its own locals, gone by now; the
        // component still reads the clock as it ends its session.
        SecurityClock::setSleeper({});
        SecurityClock::setSource({});
        window.reset(); // frees the component
        setDialogService(std::move(previousDialogs));
        store.reset();
    }

    void buildMenu(QMenuBar *bar)
    {
        bar->setObjectName(QStringLiteral("MainMenu"));
        QMenu *file = submenu(bar, "mnuFile", "&Arquivo");
        item(file, "actNew", "&Novo");
        item(file, "actOpen", "&Abrir");
        file->addSeparator();
        item(file, "actExit", "&Sair");
        QMenu *edit = submenu(bar, "mnuEdit", "&Editar");
        item(edit, "actCut", "Recortar");
        item(edit, "actCopy", "Copiar");
        QMenu *special = new QMenu(QStringLiteral("Especial"), edit);
        special->setObjectName(QStringLiteral("mnuSpecial"));
        edit->addMenu(special);
        item(special, "actSpecial1", "Um");
        item(special, "actSpecial2", "Dois");
        QMenu *help = submenu(bar, "mnuHelp", "Aj&uda");
        item(help, "actAbout", "Sobre");
    }

    static QMenu *submenu(QMenuBar *bar, const char *name, const char *caption)
    {
        QMenu *menu = bar->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QLatin1String(name));
        return menu;
    }
    static QAction *item(QMenu *menu, const char *name, const char *caption)
    {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    }

    // The action of a menu item by its component name.
    QAction *action(const QString &name)
    {
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->objectName() == name)
                return a;
        }
        for (QMenu *m : window->findChildren<QMenu *>()) {
            if (m->objectName() == name)
                return m->menuAction();
        }
        ADD_FAILURE() << "no menu item " << qPrintable(name);
        return nullptr;
    }
    // "E" enabled+visible, "D" disabled+visible, "H" hidden (any enabled).
    QString state(const QString &name)
    {
        QAction *a = action(name);
        if (!a)
            return QStringLiteral("?");
        if (!a->isVisible())
            return QStringLiteral("H");
        return a->isEnabled() ? QStringLiteral("E") : QStringLiteral("D");
    }

    // A run-mode component on the window, configured in code; loaded unless
    // asked otherwise. The tables are open when load is true.
    TOstrel *makeComponent(bool load = true)
    {
        component = new TOstrel(window.get());
        component->setObjectName(QStringLiteral("Ostrel1"));
        component->SetDatabaseName(QLatin1String(kDatabaseName));
        component->SetDatabaseDir(store->dir());
        component->SetPassword(store->tablePassword());
        if (load) {
            component->FinishLoading();
            component->OpenTables();
        }
        return component;
    }

    // Frees the component as the window would.
    void destroyComponent()
    {
        std::unique_ptr<TOstrel> owned(component);
        component = nullptr;
    }

    // Credentials for the OnLogin handler, one entry per attempt.
    struct Attempt {
        QString name;
        QString password;
        int result = mrOk;
    };
    void scriptLogins(const QList<Attempt> &attempts)
    {
        auto queue = std::make_shared<QList<Attempt>>(attempts);
        handlerCalls = 0;
        component->SetOnLogin([this, queue](QString &name, QString &password, int &result) {
            ++handlerCalls;
            if (queue->isEmpty())
                return; // leaves Cancel
            const Attempt a = queue->takeFirst();
            name = a.name;
            password = a.password;
            result = a.result;
        });
    }
    bool loginAs(const QString &name, const QString &password)
    {
        scriptLogins({{name, password}});
        return component->Login();
    }

    odb::Table *users() { return Users->tblUsers; }
    odb::Field *userField(const char *name)
    {
        return Users->tblUsers->fieldByName(QLatin1String(name));
    }

    struct UserRow {
        QString name;
        QString password;
        int profileId = 0;
        bool active = true;
        bool expire = false;
        QDate expiration;
        QDate lastChange = SecurityClock::today();
    };
    int addUser(const UserRow &row)
    {
        odb::Table *t = Users->tblUsers;
        // As the new-user dialog keeps it: the row with the reference, then
        // the hash under the identifier the row was given.
        const PasswordVault::Prepared password =
            PasswordVault::Prepare(t->database()->store(), row.password);
        t->append();
        t->fieldByName(QStringLiteral("USER_NAME"))->setAsString(row.name);
        t->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(row.name + QStringLiteral(" real"));
        t->fieldByName(QStringLiteral("USER_PWD"))->setAsString(password.reference);
        t->fieldByName(QStringLiteral("PROFILE_ID"))->setAsInteger(row.profileId);
        t->fieldByName(QStringLiteral("USER_ACTIVE"))->setAsBoolean(row.active);
        t->fieldByName(QStringLiteral("USER_EXPIRE"))->setAsBoolean(row.expire);
        if (row.expiration.isValid())
            t->fieldByName(QStringLiteral("EXPIRATION_DATE"))->setAsDate(row.expiration);
        if (row.lastChange.isValid())
            t->fieldByName(QStringLiteral("LAST_PWD_CHANGE"))->setAsDate(row.lastChange);
        t->post();
        PasswordVault::Keep(t->database()->store(), t->fieldByName(QStringLiteral("USER_ID"))->asInteger(),
                            password);
        return t->fieldByName(QStringLiteral("USER_ID"))->asInteger();
    }
    int addUser(const QString &name, const QString &password, int profileId = 0)
    {
        UserRow row;
        row.name = name;
        row.password = password;
        row.profileId = profileId;
        return addUser(row);
    }
    int addProfile(const QString &description, int hideDisableMenu, bool mustChange = false,
                   int interval = 30)
    {
        odb::Table *t = Users->tblProfiles;
        t->append();
        t->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->setAsString(description);
        t->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->setAsInteger(hideDisableMenu);
        t->fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->setAsBoolean(mustChange);
        t->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->setAsInteger(interval);
        t->post();
        return t->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
    }
    int addProg(const QString &menuName)
    {
        odb::Table *t = Users->tblProgs;
        t->append();
        t->fieldByName(QStringLiteral("MENU_NAME"))->setAsString(menuName);
        t->fieldByName(QStringLiteral("MENU_CAPTION"))->setAsString(menuName);
        t->post();
        return t->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
    }
    // A rights row; an invalid value leaves AUTHORIZED empty.
    void grant(int userId, int menuId, const QVariant &authorized = true)
    {
        odb::Table *t = Users->tblUAccess;
        t->append();
        t->fieldByName(QStringLiteral("USER_ID"))->setAsInteger(userId);
        t->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menuId);
        if (authorized.isValid())
            t->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(authorized.toBool());
        else
            t->fieldByName(QStringLiteral("AUTHORIZED"))->clear();
        t->post();
    }
    // Registers every named item of the menu and grants userId the listed ones.
    void registerAndGrant(int userId, const QStringList &granted)
    {
        for (const QString &name : allItemNames()) {
            const int id = addProg(name);
            grant(userId, id, granted.contains(name));
        }
    }
    static QStringList allItemNames()
    {
        return {"mnuFile", "actNew", "actOpen", "actExit", "mnuEdit", "actCut", "actCopy",
                "mnuSpecial", "actSpecial1", "actSpecial2", "mnuHelp", "actAbout"};
    }

    // A new reference for USER_PWD (users or history) to the password
    // plain of userId, its hash kept in the store.
    QString passwordReference(int userId, const QString &plain)
    {
        return TestPasswords::Reference(Users->tblUsers->database()->store(), userId, plain);
    }
    // The reference of userId's history row whose password is plain; ""
    // when the history holds no such password.
    QString historyEntry(int userId, const QString &plain)
    {
        odb::Store &store = Users->tblUsers->database()->store();
        QStringList refs;
        {
            odb::Statement st(store, QStringLiteral("SELECT USER_PWD FROM history WHERE USER_ID = ?1"));
            st.bindAll({userId});
            while (st.step())
                refs << st.raw(0).toString();
        }
        for (const QString &ref : refs) {
            if (PasswordVault::Matches(store, ref, plain))
                return ref;
        }
        return QString();
    }
    // The password kept for userName, equal to its plain text.
    TestPasswords::Stored storedPassword(const QString &userName)
    {
        EXPECT_TRUE(Users->tblUsers->findKey({userName}));
        return {&Users->tblUsers->database()->store(), userField("USER_PWD")->asString()};
    }
    int historyRows()
    {
        // The history follows the users table as detail; count every row
        // through a table of its own, free of that link.
        odb::Table t;
        t.setDatabaseName(QLatin1String(kDatabaseName));
        t.setTableName(QStringLiteral("history.db"));
        t.open();
        const int n = t.recordCount();
        t.close();
        return n;
    }

    std::unique_ptr<TempStore> store;
    std::unique_ptr<QMainWindow> window;
    ScriptedDialogs *scripted = nullptr;
    QList<int> sleeps; // the progressive delays asked for, in ms
    TOstrel *component = nullptr;
    int handlerCalls = 0;

private:
    std::unique_ptr<DialogService> previousDialogs;
};

#endif
