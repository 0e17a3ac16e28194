/*
 * Lets tests work the administration window and its modal dialogs without a user. PagesFixture
 * supplies a small menu and the window, while ModalDriver polls for modal dialogs and runs queued
 * actions on them. An action must be queued before the call that opens its dialog, because that
 * call returns only when the dialog has closed; newUser() and newProfile() show the pattern. The
 * remaining helpers use SQL on the store, so a test can compare what was saved with what the
 * window shows.
 */
#ifndef OSTREL_TESTS_ADMIN_PAGESFIXTURE_H
#define OSTREL_TESTS_ADMIN_PAGESFIXTURE_H

#include "admin/newprofile.h"
#include "admin/newuser.h"
#include "admin/usersadministration.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbdateedit.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dblookupcombobox.h"
#include "platform/dbctrls/dbnavigator.h"
#include "platform/dbctrls/dbradiogroup.h"
#include "store/scrambler.h"
#include "tests/support/modulefixture.h"
#include "texts/catalog.h"
#include "platform/exception.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>

// Acts on modal dialogs from inside their loops: whenever a modal dialog is
// up, the next queued action runs on it. A dialog that shows up with no
// action left is rejected and counted as unexpected.
class ModalDriver : public QObject
{
public:
    ModalDriver()
    {
        // The timer also fires inside the nested event loop of a modal dialog, which is how the
        // driver gets control while the test's own code is blocked.
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    // Wraps the action so that one queue can hold actions for different dialog types. The wrapper
    // returns false without running the action when the dialog is not a T.
    template <typename T>
    void on(std::function<void(T &)> action)
    {
        m_actions.push_back([action](QWidget *widget) {
            T *dialog = qobject_cast<T *>(widget);
            if (!dialog)
                return false;
            action(*dialog);
            return true;
        });
    }

    int unexpected() const { return m_unexpected; }
    // Tells that the queue is used up, not that each action found its dialog; unexpected() covers
    // that.
    bool idle() const { return m_actions.empty(); }

private:
    // Actions run from the event loop, not inside the polling timer's slot,
    // so a dialog that an action opens is polled (and driven) in turn.
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // A dialog stays in m_busy from the moment its action is posted until it returns. Without
        // this, the next tick would spend another action on the same dialog.
        if (!modal || m_busy.contains(modal) || !modal->isVisible())
            return;
        m_busy.insert(modal);
        // The dialog may be destroyed before the posted call runs; the guarded pointer is null
        // then and the action is skipped.
        QPointer<QWidget> target(modal);
        QMetaObject::invokeMethod(this, [this, modal, target] {
            if (target)
                act(target);
            // The raw pointer serves only as a key here, so it may outlive the dialog. From now on
            // a dialog that is still open counts as new: it gets the next action, or is rejected
            // if none is left.
            m_busy.remove(modal);
        }, Qt::QueuedConnection);
    }

    void act(QWidget *modal)
    {
        if (!m_actions.empty()) {
            // Taken off the queue before it runs, because the action may open another dialog, and
            // that one must find the next action at the front.
            auto action = std::move(m_actions.front());
            m_actions.pop_front();
            if (action(modal))
                return;
        }
        // Reached with an empty queue or a dialog of the wrong type; in the second case the action
        // is used up and not put back. Rejecting ends the dialog's loop, so the test goes on
        // instead of hanging.
        ++m_unexpected;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

    QTimer m_timer;
    std::deque<std::function<bool(QWidget *)>> m_actions;
    QSet<QWidget *> m_busy;
    int m_unexpected = 0;
};

// The administration window on a fresh store, prepared with a small host
// menu (three registered items) and shown without a modal loop.
class PagesFixture : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        Catalog::setLanguage(QStringLiteral("pt_BR"));
        menuBar = std::make_unique<QMenuBar>();
        QMenu *files = menuBar->addMenu(QStringLiteral("&Arquivos"));
        files->setObjectName(QStringLiteral("mnuArquivos"));
        files->addAction(QStringLiteral("&Clientes"))->setObjectName(QStringLiteral("mnuClientes"));
        files->addAction(QStringLiteral("&Notas"))->setObjectName(QStringLiteral("mnuNotas"));
    }

    void TearDown() override
    {
        // The window was prepared with the menu bar, so it has to go before the bar does.
        closeWindow();
        menuBar.reset();
        ModuleFixture::TearDown();
    }

    // Creates the window with the data already in the store.
    void openWindow()
    {
        // Not called by SetUp, so a test can fill the store first. The global pointer is set
        // before Prepare and cleared again in closeWindow before the window is destroyed.
        window = std::make_unique<TUsersAdministration>();
        UsersAdministration = window.get();
        window->Prepare(menuBar.get());
        window->show();
        scripted->clear();
    }

    // Does nothing without a window, so a test may close it early and TearDown can still call
    // this.
    void closeWindow()
    {
        if (!window)
            return;
        window->close();
        UsersAdministration = nullptr;
        window.reset();
    }

    // Registered menu identifiers in registry order.
    QList<int> menuIds()
    {
        QList<int> ids;
        odb::Query query;
        query.setDatabaseName(QLatin1String(kDatabaseName));
        for (int i = 0;; ++i) {
            // Fetches one identifier per query until an offset past the end gives null. With three
            // items, offsets 0 to 2 give identifiers and offset 3 ends the loop.
            query.setSql({QStringLiteral("Select MENU_ID From Progs Order By MENU_ID Limit 1 Offset %1").arg(i)});
            query.open();
            const QVariant id = query.value(0);
            query.close();
            if (id.isNull())
                return ids;
            ids << id.toInt();
        }
    }

    // Rights of an owner as "1"/"0"/"-" per registered item, in registry
    // order ("-" for a missing row).
    QString rights(const char *table, const char *ownerField, int ownerId)
    {
        QString out;
        for (int menuId : menuIds()) {
            // The two-string arg() fills %1 and %2 in one go; the calls after it fill %3 with the
            // owner and %4 with the item.
            const QVariant value = scalar(QStringLiteral("Select AUTHORIZED From %1 Where %2=%3 And MENU_ID=%4")
                                              .arg(QLatin1String(table), QLatin1String(ownerField))
                                              .arg(ownerId)
                                              .arg(menuId));
            out += value.isNull() ? QLatin1Char('-') : value.toBool() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return out;
    }
    QString userRights(int userId) { return rights("UAccess", "USER_ID", userId); }
    QString profileRights(int profId) { return rights("PAccess", "PROF_ID", profId); }

    void setProfileRights(int profId, const QString &pattern)
    {
        // Character i belongs to item i, and whatever is not "1" writes 0. A pattern of "10"
        // leaves a third item as it was, and an item without a PAccess row does not get one.
        const QList<int> ids = menuIds();
        for (int i = 0; i < ids.size() && i < pattern.size(); ++i)
            exec(QStringLiteral("Update PAccess Set AUTHORIZED=%1 Where PROF_ID=%2 And MENU_ID=%3")
                     .arg(pattern[i] == QLatin1Char('1') ? 1 : 0)
                     .arg(profId)
                     .arg(ids[i]));
    }

    int userId(const QString &name)
    {
        // An unknown name gives 0, since a missing value converts to 0.
        return scalar(QStringLiteral("Select USER_ID From Users Where USER_NAME='%1'").arg(name)).toInt();
    }
    QVariant userValue(const QString &name, const char *field)
    {
        return scalar(QStringLiteral("Select %1 From Users Where USER_NAME='%2'")
                          .arg(QLatin1String(field), name));
    }

    // Fills the new-user dialog as an administrator would and presses OK.
    static void fillNewUser(TNewUser &d, const QString &name, const QString &profile = QString())
    {
        d.DBEdit1->setText(name);
        // setText() does not move the focus, so the exit handler is called by hand. It copies the
        // name into the password, without which OK would refuse the dialog.
        d.NomeUsuarioExit(d.DBEdit2);
        d.DBEdit2->setText(name.toUpper());
        if (!profile.isEmpty())
            d.DBLookupComboBox1->selectText(profile);
        guarded([&] { d.OKBtnClick(); });
    }
    void newUser(const QString &name, const QString &profile = QString())
    {
        // Name and profile are captured by value, since the action runs later from the event loop.
        driver.on<TNewUser>([name, profile](TNewUser &d) { fillNewUser(d, name, profile); });
        guarded([this] { window->sbNewUserClick(); });
    }
    void newProfile(const QString &description)
    {
        driver.on<TNewProfile>([description](TNewProfile &d) {
            d.DBEdit5->setText(description);
            guarded([&] { d.OKBtnClick(); });
        });
        guarded([this] { window->sbNewProfileClick(); });
    }

    std::unique_ptr<QMenuBar> menuBar;
    std::unique_ptr<TUsersAdministration> window;
    ModalDriver driver;
};

#endif
