#include "admin/usersadministration.h"

#include "admin/accesstree.h"
#include "admin/adminerror.h"
#include "admin/rightsexplainer.h"
#include "admin/focustracker.h"
#include "admin/lampimages.h"
#include "admin/ownerrights.h"
#include "platform/db/datasource.h"
#include "admin/pagewidgets.h"
#include "admin/windowkeyboard.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbradiogroup.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"
#include "texts/catalogplatform.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TUsersAdministration *UsersAdministration = nullptr;

using AdminWidgets::named;

namespace {

// Client area of the window.
constexpr int kWidth = 630;
constexpr int kHeight = 453;

// Closing always closes: a changed record is stored or, when it cannot be,
// reported in the catalog's words and abandoned; an unchanged one is simply
// left. No table stays in editing behind the closed window, where the next
// login would trip over it.
void endPendingEdit(odb::Table *table, int duplicateId)
{
    if (!table->isOpen())
        return;
    const odb::Table::State state = table->state();
    if (state == odb::Table::State::Edit && table->isModified()) {
        if (guarded([&] { PostForAdministrator(table, duplicateId); }))
            return;
    }
    if (state == odb::Table::State::Edit || state == odb::Table::State::Insert)
        AbandonPending({table});
}

} // namespace

TUsersAdministration::TUsersAdministration(QWidget *parent)
    : QDialog(parent)
{
    Q_ASSERT(Users);
    setObjectName(QStringLiteral("UsersAdministration"));
    setWindowTitle(QStringLiteral("UsersAdministration"));
    // A fixed single border with the close box only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    setSizeGripEnabled(false);

    PageControl = named(new QTabWidget(this), "PageControl");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControl);

    BuildUsersPage();
    BuildProfilesPage();
    BuildAccessPage();
    BuildSecurityParts();
    BuildPolicyParts();
    BuildDirectoryParts();
    BuildSessionsParts();

    m_focus = new TFocusTracker(this);
    WireUsersPage();
    WireProfilesPage();
    WireAccessPage();
    WireFocusSteps();
    WireCommandKeys();
    HideEncodedTexts();
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this] { guarded([this] { PageControlChange(); }); });
}

TUsersAdministration::~TUsersAdministration()
{
    // Focus moves while the controls are destroyed must not run page steps
    // on a window that is half gone.
    m_focus->stop();
    // A window destroyed without being closed still hands the users table
    // back unfiltered and stops listening to the shared data sources.
    DisconnectDataChange();
    if (m_active) {
        m_active = false;
        guarded([this] { FormDeactivate(); });
    }
    if (UsersAdministration == this)
        UsersAdministration = nullptr;
}

void TUsersAdministration::WireFocusSteps()
{
    m_focus->watch(pcUsers, [this] { pcUsersChange(); }, [this] { tsUsersDataExit(); });
    m_focus->watch(tsUsersList, [this] { tsUsersListEnter(); }, {});
    m_focus->watch(tsUsersData, [this] { tsUsersDataEnter(); }, [this] { tsUsersDataExit(); });
    m_focus->watch(tsProfilesData, [this] { tsProfilesDataEnter(); },
                   [this] { tsProfilesDataExit(); });
    m_focus->watch(tsPrograms, [this] { tsProgramsEnter(); }, [this] { tsProgramsExit(); });
}

void TUsersAdministration::Call(QMenuBar *menu)
{
    Prepare(menu);
    exec();
}

// ---- Activation, close, page change ---------------------------------------

void TUsersAdministration::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    WindowKeyboard::dropDefaultButtons(this);
    // Shown modally: one activation per showing. The window's own message
    // boxes do not hide it, so they never repeat this.
    if (!m_active) {
        m_active = true;
        guarded([this] { FormActivate(); });
    }
}

void TUsersAdministration::hideEvent(QHideEvent *event)
{
    if (m_active && !event->spontaneous()) {
        m_active = false;
        guarded([this] { FormDeactivate(); });
    }
    QDialog::hideEvent(event);
}

void TUsersAdministration::keyPressEvent(QKeyEvent *event)
{
    // Only the close box closes the window: Escape would otherwise close it
    // and drop unapplied rights without a word.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TUsersAdministration::done(int result)
{
    // Unapplied toggles are asked about before anything else ends: Cancel,
    // or an apply that fails, keeps the window open with them.
    bool settled = false;
    guarded([&] { settled = SettleRightsBeforeClose(); });
    if (!settled)
        return;
    bool canClose = true;
    if (!guarded([&] { FormCloseQuery(canClose); }))
        canClose = true;
    if (canClose)
        QDialog::done(result);
}

void TUsersAdministration::FormActivate()
{
    Catalog::applyToPlatform();
    ShowPage(PageControl, tsUsers);
    ShowPage(pcUsers, tsUsersList);
    Users->tblUsers->setFilter(QStringLiteral("[USER_NAME]<>'master'"));
    Users->tblUsers->setFiltered(true);
    // The window opens on the user it was opened for; the filter hides the
    // superuser, so it never opens on that one.
    if (!OpenedFor.isEmpty())
        Users->tblUsers->locate(QStringLiteral("USER_NAME"), {OpenedFor}, odb::Table::CaseInsensitive);
    PageControlChange();
    SetCaptions();
    // The first focus is the page's main list, not whatever comes first.
    DBGridUsers->setFocus(Qt::OtherFocusReason);
}


void TUsersAdministration::FormDeactivate()
{
    // The filter always goes: an edit still pending here (the window was
    // destroyed without being closed) is abandoned first, since removing
    // the filter would otherwise try to store it and fail the same way.
    odb::Table *users = Users->tblUsers;
    if (users->state() == odb::Table::State::Edit || users->state() == odb::Table::State::Insert)
        AbandonPending({users});
    Users->tblUsers->setFilter(QString());
    Users->tblUsers->setFiltered(false);
}

void TUsersAdministration::FormCloseQuery(bool &CanClose)
{
    DisconnectDataChange();
    endPendingEdit(Users->tblUsers, 40008);
    endPendingEdit(Users->tblProfiles, 40124);
    CanClose = true;
}

void TUsersAdministration::sbExitClick()
{
    close();
}

void TUsersAdministration::PageControlChange()
{
    QWidget *page = PageControl->currentWidget();
    if (page != tsPrograms)
        // Leaving the access page by its tab does not always move the focus
        // out of it; the tree must stop following the lists all the same.
        DisconnectDataChange();
    if (page == tsUsers) {
        RefreshUsersPage();
    } else if (page == tsProfiles) {
        RefreshProfilesPage();
        const int choice = Users->tblProfiles->isEmpty()
            ? 0
            : Users->tblProfiles->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->asInteger();
        rgpHIDE_DISABLE_MENU->setItemIndex(choice == 1 || choice == 2 ? choice - 1 : -1);
    } else if (page == tsPrograms) {
        tsProgramsEnter();
    }
}

void TUsersAdministration::RefreshUsersPage()
{
    const bool any = Users->tblUsers->isOpen() && !Users->tblUsers->isEmpty();
    sbChangeUserData->setEnabled(any);
    sbUserAccess->setEnabled(any);
    sbDeleteUser->setEnabled(any);
    sbNewUser->setEnabled(true);
    pcUsers->setEnabled(any);
}

void TUsersAdministration::RefreshProfilesPage()
{
    const bool any = Users->tblProfiles->isOpen() && !Users->tblProfiles->isEmpty();
    sbChangeProfileData->setEnabled(any);
    sbProfileAccess->setEnabled(any);
    sbDeleteProfile->setEnabled(any);
    sbNewProfile->setEnabled(true);
    pcProfiles->setEnabled(any);
}

void TUsersAdministration::ShowPage(QTabWidget *control, QWidget *page)
{
    const QSignalBlocker quiet(control);
    control->setCurrentWidget(page);
}

void TUsersAdministration::SetCaptions()
{
    setWindowTitle(Catalog::text(40027));
    SetUsersCaptions();
    SetProfilesCaptions();
    SetAccessCaptions();
    SetSecurityCaptions();
    SetPolicyCaptions();
    SetDirectoryCaptions();
    SetSessionsCaptions();
    SetAccessibleNames();
    FitPageTabs();
}

// The window keeps its size unless the pages' tabs need more room in the
// catalog's words: then it widens just enough, so that no page hides behind
// the tab bar's scroll arrows.
void TUsersAdministration::FitPageTabs()
{
    const int tabs = PageControl->tabBar()->sizeHint().width();
    const int room = PageControl->width() - 2 * PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int need = width() + qMax(0, tabs - room) + (tabs > room ? 4 : 0);
    if (need > width())
        setFixedSize(need, kHeight);
}
