/*
 * Drives the demo's windows without a person and saves pictures of them as PNG files. Dialogs that
 * block their caller are handled by a timer: armLogin or armMessage notes what to do, and poll
 * acts when the dialog appears. The administration pictures open a TUsersAdministration window,
 * bring it to the wanted state, grab it and destroy it, setting the global UsersAdministration for
 * that time. Everything ends in save, which records the paths written.
 */
#include "examples/demo/demotour.h"

#include "admin/newuser.h"
#include "admin/directorypage.h"
#include "admin/passwordpolicypage.h"
#include "admin/accountstatus.h"
#include "admin/auditpage.h"
#include "admin/accesstree.h"
#include "admin/rightsexplainer.h"
#include "admin/rightsreport.h"
#include "admin/sessionspage.h"
#include "admin/usersadministration.h"
#include "component/rightsexplanation.h"
#include "store/dmOstrel.h"
#include "component/codeprompt.h"
#include "component/enrolment.h"
#include "component/login.h"
#include "component/menuitem.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "store/totp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>

#include <memory>

namespace {

// The events are delivered directly and at once, so the target needs no focus to receive them.
void sendKey(QWidget *target, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void typeText(QWidget *target, const QString &text)
{
    for (const QChar ch : text) {
        // Qt's key codes for ASCII letters and digits equal their uppercase character codes, so
        // "a" is sent as 65. Other characters go out as Key_unknown, and the text argument carries
        // the character itself.
        const bool plain = ch.unicode() < 128 && ch.isLetterOrNumber();
        sendKey(target, plain ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown), QString(ch));
    }
}

// A menu as it drops down: only its visible items, as a person sees them.
QPixmap menuPicture(QMenu *menu)
{
    // A menu that was never shown has no final style or size yet; both are settled before the
    // grab.
    menu->ensurePolished();
    menu->adjustSize();
    return menu->grab();
}

// The menus of one top-level item: the drop-down, then its visible
// submenus, one under the other.
QList<QPixmap> column(QAction *top)
{
    QList<QPixmap> pictures;
    QMenu *menu = top->menu();
    // An item without a drop-down, or a hidden one, gives no pictures, and saveMenus then leaves
    // out its column.
    if (!menu || !top->isVisible())
        return pictures;
    pictures << menuPicture(menu);
    QList<QMenu *> pending;
    for (QAction *child : menu->actions()) {
        if (child->menu() && child->isVisible())
            pending << child->menu();
    }
    // Taking from the front and adding at the back visits the submenus level by level, so direct
    // submenus come before those nested in them.
    while (!pending.isEmpty()) {
        QMenu *sub = pending.takeFirst();
        pictures << menuPicture(sub);
        for (QAction *child : sub->actions()) {
            if (child->menu() && child->isVisible())
                pending << child->menu();
        }
    }
    return pictures;
}

// Lets queued work (the grids fitting their columns) finish before a
// picture is taken.
void settle()
{
    // Handling one round of events can queue more work, so a single pass may not be enough.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

TDemoTour::TDemoTour(const QString &outDir, QObject *parent) : QObject(parent), m_outDir(outDir)
{
    // Missing parent folders are created as well. The timer is only set up here; arming starts it.
    QDir().mkpath(outDir);
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &TDemoTour::poll);
}

// Call this before the action that opens the login dialog. It stores the input and starts the
// timer, and the typing happens later in poll.
void TDemoTour::armLogin(const QString &name, const QString &password, const QString &picture)
{
    m_name = name;
    m_password = password;
    m_picture = picture;
    m_armed = true;
    m_typed = false;
    m_timer.start();
}

// A name that is not empty is itself the sign that a message box is awaited, so an empty picture
// name arms nothing.
void TDemoTour::armMessage(const QString &picture)
{
    m_messagePicture = picture;
    m_messageSaved = false;
    m_timer.start();
}

// Runs on the timer, also inside the event loop of a modal dialog, which is how the tour can
// answer a dialog that its caller is waiting on.
void TDemoTour::poll()
{
    if (!m_messagePicture.isEmpty()) {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            save(box->grab(), m_messagePicture);
            // Cleared before the box is answered, so a tick that arrives while the click is
            // handled does not take the picture again.
            m_messagePicture.clear();
            m_messageSaved = true;
            // No is preferred, so a question is declined; a box without that button is dismissed
            // by reject.
            if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
            else
                box->reject();
        }
    }
    // The timer runs as long as a login or a message is still awaited.
    if (!m_armed && m_messagePicture.isEmpty())
        m_timer.stop();
    if (!m_armed || !uLogin || !uLogin->isVisible())
        return;
    // Disarmed before typing, because type processes events and a timer tick there would call poll
    // again and type a second time.
    m_armed = false;
    type(*uLogin);
}

void TDemoTour::type(TLogin &dialog)
{
    dialog.activateWindow();
    QApplication::processEvents();
    // The dialog may offer the last name that logged in here: type over it.
    dialog.Usuario->setFocus();
    dialog.Usuario->clear();
    typeText(dialog.Usuario, m_name);
    sendKey(dialog.Usuario, Qt::Key_Return); // Enter moves to the password
    dialog.Senha->setFocus();
    dialog.Senha->clear();
    typeText(dialog.Senha, m_password);
    // Taken while both fields are filled and before Enter, which may close the dialog.
    save(dialog.grab(), m_picture);
    m_typed = true;
    sendKey(dialog.Senha, Qt::Key_Return); // the focus reaches OKBtn: accepted
    QApplication::processEvents();
    // An inactive offscreen window gets no focus events; press OK instead.
    if (dialog.isVisible() && dialog.result() != QDialog::Accepted)
        dialog.OKBtn->click();
}

// Puts the window picture on top and the menus below it, one column for each top-level item with a
// visible menu. The first pass measures the columns and the second draws them, so both must use
// the same gaps.
void TDemoTour::saveMenus(QWidget *window, QMenuBar *menu, const QString &picture)
{
    const QPixmap windowPicture = window->grab();
    QList<QList<QPixmap>> columns;
    int width = 0;
    int height = 0;
    for (QAction *top : MenuItem::topLevel(menu)) {
        const QList<QPixmap> pictures = column(top);
        if (pictures.isEmpty())
            continue;
        int w = 0;
        int h = 0;
        for (const QPixmap &p : pictures) {
            w = qMax(w, p.width());
            // Pictures in a column are 8 pixels apart, and columns 12.
            h += p.height() + 8;
        }
        width += w + 12;
        height = qMax(height, h);
        columns << pictures;
    }
    const int top = windowPicture.height() + 12;
    // Columns 100 and 150 wide add up to 112 + 162 = 274, and the left margin makes it 286. They
    // are drawn at 12 and 124, which leaves 12 pixels on the right. A wider window picture sets
    // the width instead.
    QPixmap sheet(qMax(width + 12, windowPicture.width()), top + height + 12);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawPixmap(0, 0, windowPicture);
    int x = 12;
    for (const QList<QPixmap> &pictures : columns) {
        int y = top;
        int w = 0;
        for (const QPixmap &p : pictures) {
            painter.drawPixmap(x, y, p);
            y += p.height() + 8;
            w = qMax(w, p.width());
        }
        x += w + 12;
    }
    // Painting has to end before the pixmap is saved.
    painter.end();
    save(sheet, picture);
}

// The position of a name in pictures selects the view: 0 to 2 are the main pages, 3 user data, 4
// the new user dialog, 5 audit, 6 and 7 the rights explanation and report, 8 password policy, 9
// sessions. A shorter list skips the later views. The result says whether Prepare succeeded, not
// whether every picture was taken.
bool TDemoTour::saveAdministration(QWidget *form, QMenuBar *menu, const QStringList &pictures)
{
    auto window = std::make_unique<TUsersAdministration>(form);
    // The global is set before Prepare and cleared before the window is destroyed, so it does not
    // point at a dead window.
    UsersAdministration = window.get();
    const bool prepared = guarded([&] { window->Prepare(menu); });
    if (prepared) {
        // Showing activates the window: the activation step filters the
        // users list and sets the captions from the catalog.
        window->show();
        window->activateWindow();
        QApplication::processEvents();
        const QList<QWidget *> pages{window->tsUsers, window->tsProfiles, window->tsPrograms};
        for (int i = 0; i < pages.size() && i < pictures.size(); ++i) {
            // As the administrator switches pages: the page's change step
            // runs (the access page loads the rights of the current user).
            window->PageControl->setCurrentWidget(pages[i]);
            settle();
            save(window->grab(), pictures[i]);
        }
        if (pictures.size() > 3) {
            // The data page, as "Mudar Dados" shows it.
            window->PageControl->setCurrentWidget(window->tsUsers);
            settle();
            guarded([&] { window->sbChangeUserDataClick(); });
            settle();
            save(window->grab(), pictures[3]);
            // Leaves the data page again, so the pictures that follow start from the users list.
            guarded([&] { window->tsUsersListEnter(); });
        }
        if (pictures.size() > 4)
            saveNewUserDialog(window.get(), pictures[4]);
        if (pictures.size() > 5 && window->tsAudit) {
            window->PageControl->setCurrentWidget(window->tsAudit);
            settle();
            save(window->grab(), pictures[5]);
        }
        if (pictures.size() > 8 && window->tsPasswordPolicy) {
            window->PageControl->setCurrentWidget(window->tsPasswordPolicy);
            settle();
            save(window->grab(), pictures[8]);
        }
        if (pictures.size() > 9 && window->tsSessions) {
            window->PageControl->setCurrentWidget(window->tsSessions);
            settle();
            save(window->grab(), pictures[9]);
        }
        if (pictures.size() > 6) {
            // Back on the access page: why an item is refused to the user
            // shown, and that user's report.
            window->PageControl->setCurrentWidget(window->tsPrograms);
            settle();
            // mid gives one name when the list ends at position 6; saveExplanation then leaves out
            // the report.
            saveExplanation(*window, menu, pictures.mid(6, 2));
        }
        // Closing runs the close query and the deactivation step, which
        // hands the users table back unfiltered.
        window->close();
        QApplication::processEvents();
    }
    UsersAdministration = nullptr;
    window.reset();
    return prepared;
}

void TDemoTour::saveNewUserDialog(QWidget *window, const QString &picture)
{
    odb::Table *users = Users->tblUsers;
    guarded([&] {
        // The dialog is shown over a row being inserted, as when a user is really added. The row
        // is cancelled afterwards, so nothing is stored.
        users->append();
        {
            // The inner block destroys the dialog before the insert is cancelled, so its fields
            // are gone when the row is.
            TNewUser dialog(window);
            dialog.show();
            // A name and a password being typed: the strength meter shows
            // its bar and its word.
            dialog.DBEdit1->setText(QStringLiteral("carla"));
            dialog.DBEdit3->setText(QStringLiteral("Rio-Onde-Mar-37"));
            settle();
            save(dialog.grab(), picture);
            dialog.reject();
        }
        users->cancel();
    });
}

// Opens the administration window over form (as the component does, but
// without a modal loop), lets show put it in the state to save, then
// closes and destroys it.
bool TDemoTour::withAdministration(QWidget *form, QMenuBar *menu,
                                   const std::function<bool(TUsersAdministration &)> &show)
{
    auto window = std::make_unique<TUsersAdministration>(form);
    UsersAdministration = window.get();
    bool shown = guarded([&] { window->Prepare(menu); });
    if (shown) {
        window->show();
        window->activateWindow();
        QApplication::processEvents();
        // The callback runs only after a successful Prepare, and its answer becomes the result.
        shown = show(*window);
        window->close();
        QApplication::processEvents();
    }
    UsersAdministration = nullptr;
    window.reset();
    return shown;
}

namespace {

// The users page on userName's row; false when there is none.
bool showUserRow(TUsersAdministration &window, const QString &userName)
{
    window.PageControl->setCurrentWidget(window.tsUsers);
    const bool found = guarded([&] {
        // Throwing lets guarded turn a missing user into false, the same way as an error in the
        // lookup.
        if (!Users->tblUsers->findKey({userName}))
            throw std::runtime_error("no such user");
    });
    QApplication::processEvents();
    return found;
}

} // namespace

bool TDemoTour::saveUserRow(QWidget *form, QMenuBar *menu, const QString &userName,
                            const QString &picture)
{
    return withAdministration(form, menu, [&](TUsersAdministration &window) {
        if (!showUserRow(window, userName))
            return false;
        // The page may lack this part; where it exists, it is refreshed so that the picture shows
        // the status of the row just found.
        if (window.AccountStatus)
            window.AccountStatus->Refresh();
        save(window.grab(), picture);
        return true;
    });
}

// Opens the data page for the user, takes the picture and returns to the list before the window
// closes. The result tells whether the user was found.
bool TDemoTour::saveUserData(QWidget *form, QMenuBar *menu, const QString &userName,
                             const QString &picture)
{
    return withAdministration(form, menu, [&](TUsersAdministration &window) {
        if (!showUserRow(window, userName))
            return false;
        guarded([&] { window.sbChangeUserDataClick(); });
        settle();
        save(window.grab(), picture);
        guarded([&] { window.tsUsersListEnter(); });
        return true;
    });
}

bool TDemoTour::saveDirectoryPage(QWidget *form, QMenuBar *menu, const QString &picture)
{
    return withAdministration(form, menu, [&](TUsersAdministration &window) {
        // Without a directory page there is nothing to show, and the caller gets false.
        if (!window.tsDirectory)
            return false;
        window.PageControl->setCurrentWidget(window.tsDirectory);
        settle();
        save(window.grab(), picture);
        return true;
    });
}

namespace {

// text in a framed box under picture, as a message box would show it.
QPixmap withNote(const QPixmap &picture, const QString &text)
{
    QTextDocument note;
    note.setPlainText(text);
    // The text keeps 20 pixels free on both sides. For a picture 800 wide it wraps at 760, and the
    // frame runs from 10 to 789, leaving 10 pixels beside it.
    note.setTextWidth(picture.width() - 40);
    // The extra 20 are 10 pixels of space above and below the text inside the frame.
    const int noteHeight = int(note.size().height()) + 20;
    QPixmap sheet(picture.width(), picture.height() + noteHeight + 20);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawPixmap(0, 0, picture);
    painter.drawRect(10, picture.height() + 10, picture.width() - 21, noteHeight);
    painter.translate(20, picture.height() + 20);
    note.drawContents(&painter);
    return sheet;
}

} // namespace

void TDemoTour::saveExplanation(TUsersAdministration &window, QMenuBar *menu,
                                const QStringList &pictures)
{
    TRightsExplainer *explainer = window.RightsExplainer;
    if (explainer->userName().isEmpty())
        return;
    // The first item the user may not use is the one worth asking about.
    QTreeWidgetItem *pick = nullptr;
    for (QTreeWidgetItem *node : window.MenuItems->nodes()) {
        // The first item with a reason is only a fallback. The search goes on, and the first item
        // that is not authorized replaces it and ends the loop.
        if (!explainer->reason(node).isEmpty() && !pick)
            pick = node;
        if (TAccessTree::state(node) == TAccessTree::NotAuthorized) {
            pick = node;
            break;
        }
    }
    if (!pick)
        return;
    // Selecting the item first makes the window picture show the same item that the note below it
    // explains.
    window.MenuItems->setCurrentItem(pick);
    QApplication::processEvents();
    save(withNote(window.grab(), pick->text(0) + QStringLiteral("\n\n") + explainer->reason(pick)),
         pictures.at(0));
    if (pictures.size() < 2)
        return;
    const TRightsExplanation explanation(Users->tblUsers->databaseName(), explainer->userName());
    QTextDocument report;
    report.setHtml(RightsReport::html(explanation, explanation.explain(menu, 0)));
    report.setTextWidth(900);
    // The height is cut to a whole number, so one pixel is added for a lost fraction: 1203.4
    // becomes 1204. The width equals the text width set above.
    QPixmap page(900, int(report.size().height()) + 1);
    page.fill(Qt::white);
    QPainter painter(&page);
    report.drawContents(&painter);
    painter.end();
    save(page, pictures.at(1));
}

void TDemoTour::saveSecondFactor(const QString &userName, const QString &enrolPicture,
                                 const QString &promptPicture)
{
    // The secret is made just for this picture and is not stored here. The callback refuses any
    // code, so the enrolment cannot be completed.
    const QByteArray secret = Totp::GenerateSecret();
    TEnrolment enrolment(Totp::KeyUri(QStringLiteral("Ostrel"), userName, secret, 6, 30),
                         Totp::Grouped(Totp::ToBase32(secret)),
                         [](const QString &) { return false; });
    enrolment.show();
    settle();
    // The code is computed from the secret and the numbers that also went into the key URI; these
    // have to agree for the code to fit the key on display.
    typeText(enrolment.Codigo, Totp::CodeAt(secret, QDateTime::currentDateTimeUtc(), 6, 30));
    settle();
    save(enrolment.grab(), enrolPicture);
    enrolment.reject();

    TCodePrompt prompt;
    prompt.show();
    settle();
    typeText(prompt.Codigo, QStringLiteral("123 456"));
    settle();
    save(prompt.grab(), promptPicture);
    prompt.reject();
}

void TDemoTour::save(const QPixmap &pixmap, const QString &picture)
{
    const QString path = QDir(m_outDir).absoluteFilePath(picture);
    // Only paths really written are recorded, so a failed save shows as a missing entry and does
    // not stop the tour.
    if (pixmap.save(path, "PNG"))
        m_saved << path;
}
