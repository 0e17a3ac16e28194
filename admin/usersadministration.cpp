#include "admin/usersadministration.h"

#include "admin/accesstree.h"
#include "admin/rightsexplainer.h"
#include "admin/focustracker.h"
#include "admin/lampimages.h"
#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbdateedit.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dblookupcombobox.h"
#include "platform/dbctrls/dbnavigator.h"
#include "platform/dbctrls/dbradiogroup.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TUsersAdministration *UsersAdministration = nullptr;

namespace {

// Client area of the window.
constexpr int kWidth = 630;
constexpr int kHeight = 453;

// Layout texts are placeholders: activation replaces every one of them
// from the catalog.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QToolButton *flatButton(QWidget *parent, const char *name)
{
    auto *button = named(new QToolButton(parent), name);
    button->setText(QLatin1String(name));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Toolbar buttons take no focus, so pressing one never makes the
    // focused field lose it (and never runs a page's leave step).
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QHBoxLayout *toolbar(const QList<QToolButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    for (QToolButton *button : buttons)
        row->addWidget(button);
    row->addStretch(1);
    return row;
}

QLabel *titleBar(QWidget *parent, const char *name)
{
    // Bold text on the caption colour, left-aligned.
    auto *bar = named(new QLabel(parent), name);
    QFont font = bar->font();
    font.setBold(true);
    bar->setFont(font);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    bar->setPalette(palette);
    bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->setMargin(3);
    return bar;
}

template <typename Control>
Control *bound(Control *control, odb::DataSource *source, const char *field)
{
    control->setDataSource(source);
    control->setDataField(QLatin1String(field));
    return control;
}

DBGrid *grid(QWidget *parent, const char *name, odb::DataSource *source,
             const QStringList &fields)
{
    auto *grid = named(new DBGrid(parent), name);
    grid->setDataSource(source);
    for (const QString &field : fields)
        grid->addColumn(field, field);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

QLabel *label(QWidget *parent, const char *name, QWidget *buddy)
{
    auto *text = named(new QLabel(QLatin1String(name), parent), name);
    text->setBuddy(buddy);
    return text;
}

void setHint(QWidget *widget, int id)
{
    widget->setToolTip(Catalog::text(id));
    widget->setStatusTip(Catalog::text(id));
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

    m_focus = new TFocusTracker(this);
    WireUsersPage();
    WireProfilesPage();
    WireAccessPage();
    WireFocusSteps();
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

void TUsersAdministration::BuildUsersPage()
{
    tsUsers = named(new QWidget, "tsUsers");
    PageControl->addTab(tsUsers, QStringLiteral("tsUsers"));

    sbNewUser = flatButton(tsUsers, "sbNewUser");
    sbChangeUserData = flatButton(tsUsers, "sbChangeUserData");
    sbUserAccess = flatButton(tsUsers, "sbUserAccess");
    sbDeleteUser = flatButton(tsUsers, "sbDeleteUser");
    pcUsers = named(new QTabWidget(tsUsers), "pcUsers");
    auto *page = new QVBoxLayout(tsUsers);
    page->addLayout(toolbar({sbNewUser, sbChangeUserData, sbUserAccess, sbDeleteUser}));
    page->addWidget(pcUsers);

    odb::DataSource *users = Users->dsUsers;
    tsUsersList = named(new QWidget, "tsUsersList");
    pcUsers->addTab(tsUsersList, QStringLiteral("tsUsersList"));
    DBGridUsers = grid(tsUsersList, "DBGridUsers", users,
                       {QStringLiteral("USER_NAME"), QStringLiteral("REAL_NAME"),
                        QStringLiteral("PROFILE"), QStringLiteral("CalcUserActive")});
    auto *list = new QVBoxLayout(tsUsersList);
    list->addWidget(DBGridUsers);

    tsUsersData = named(new QWidget, "tsUsersData");
    pcUsers->addTab(tsUsersData, QStringLiteral("tsUsersData"));
    DBEdit1 = bound(named(new DBEdit(tsUsersData), "DBEdit1"), users, "USER_NAME");
    DBEdit2 = bound(named(new DBEdit(tsUsersData), "DBEdit2"), users, "REAL_NAME");
    DBEdit3 = bound(named(new DBEdit(tsUsersData), "DBEdit3"), users, "USER_PWD");
    DBEdit3->setEnabled(false);
    DBLookupComboBox1 = bound(named(new DBLookupComboBox(tsUsersData), "DBLookupComboBox1"),
                              users, "PROFILE");
    cbxUSER_EXPIRE = bound(named(new DBCheckBox(tsUsersData), "cbxUSER_EXPIRE"), users,
                           "USER_EXPIRE");
    cbxUSER_EXPIRE->setText(QStringLiteral("cbxUSER_EXPIRE"));
    DBDateTimePicker1 = bound(named(new DBDateEdit(tsUsersData), "DBDateTimePicker1"), users,
                              "EXPIRATION_DATE");
    DBEdit4 = bound(named(new DBEdit(tsUsersData), "DBEdit4"), users, "LAST_PWD_CHANGE");
    DBEdit4->setReadOnly(true);
    cbxUSER_ACTIVE = bound(named(new DBCheckBox(tsUsersData), "cbxUSER_ACTIVE"), users,
                           "USER_ACTIVE");
    cbxUSER_ACTIVE->setText(QStringLiteral("cbxUSER_ACTIVE"));
    btnChangePassword = named(new QPushButton(QStringLiteral("btnChangePassword"), tsUsersData),
                              "btnChangePassword");
    DBNavigator2 = named(new DBNavigator(tsUsersData), "DBNavigator2");
    DBNavigator2->setDataSource(users);
    lblUSER_NAME = label(tsUsersData, "lblUSER_NAME", DBEdit1);
    lblREAL_NAME = label(tsUsersData, "lblREAL_NAME", DBEdit2);
    lblUSER_PWD = label(tsUsersData, "lblUSER_PWD", DBEdit3);
    lblPROFILE = label(tsUsersData, "lblPROFILE", DBLookupComboBox1);
    lblEXPIRATION_DATE = label(tsUsersData, "lblEXPIRATION_DATE", DBDateTimePicker1);
    lblLAST_PWD_CHANGE = label(tsUsersData, "lblLAST_PWD_CHANGE", DBEdit4);

    auto *fields = new QGridLayout;
    int row = 0;
    fields->addWidget(lblUSER_NAME, row, 0);
    fields->addWidget(DBEdit1, row++, 1);
    fields->addWidget(lblREAL_NAME, row, 0);
    fields->addWidget(DBEdit2, row++, 1);
    fields->addWidget(lblUSER_PWD, row, 0);
    fields->addWidget(DBEdit3, row++, 1);
    fields->addWidget(lblPROFILE, row, 0);
    fields->addWidget(DBLookupComboBox1, row++, 1);
    fields->addWidget(cbxUSER_EXPIRE, row++, 1);
    fields->addWidget(lblEXPIRATION_DATE, row, 0);
    fields->addWidget(DBDateTimePicker1, row++, 1);
    fields->addWidget(lblLAST_PWD_CHANGE, row, 0);
    fields->addWidget(DBEdit4, row++, 1);
    fields->addWidget(cbxUSER_ACTIVE, row++, 1);
    fields->addWidget(btnChangePassword, row++, 1, Qt::AlignLeft);
    fields->setRowStretch(row, 1);
    fields->addWidget(DBNavigator2, ++row, 0, 1, 2, Qt::AlignLeft);

    // The password history of the current user, beside the fields.
    Panel4 = named(new QFrame(tsUsersData), "Panel4");
    Panel4->setFrameShape(QFrame::StyledPanel);
    PanelPwdHistory = titleBar(Panel4, "PanelPwdHistory");
    PanelPwdHistory->setText(QStringLiteral("PanelPwdHistory"));
    DBNavigator1 = named(new DBNavigator(Panel4), "DBNavigator1");
    DBNavigator1->setDataSource(Users->dsHistory);
    DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                    | DBNavigator::Last | DBNavigator::Delete);
    DBGridPwdHistory = grid(Panel4, "DBGridPwdHistory", Users->dsHistory,
                            {QStringLiteral("USER_PWD"), QStringLiteral("CHANGE_DATE")});
    auto *history = new QVBoxLayout(Panel4);
    history->setContentsMargins(2, 2, 2, 2);
    history->addWidget(PanelPwdHistory);
    history->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    history->addWidget(DBGridPwdHistory);

    auto *data = new QHBoxLayout(tsUsersData);
    data->addLayout(fields, 3);
    data->addWidget(Panel4, 2);
}

void TUsersAdministration::BuildProfilesPage()
{
    tsProfiles = named(new QWidget, "tsProfiles");
    PageControl->addTab(tsProfiles, QStringLiteral("tsProfiles"));

    sbNewProfile = flatButton(tsProfiles, "sbNewProfile");
    sbChangeProfileData = flatButton(tsProfiles, "sbChangeProfileData");
    sbProfileAccess = flatButton(tsProfiles, "sbProfileAccess");
    sbDeleteProfile = flatButton(tsProfiles, "sbDeleteProfile");
    pcProfiles = named(new QTabWidget(tsProfiles), "pcProfiles");
    auto *page = new QVBoxLayout(tsProfiles);
    page->addLayout(
        toolbar({sbNewProfile, sbChangeProfileData, sbProfileAccess, sbDeleteProfile}));
    page->addWidget(pcProfiles);

    odb::DataSource *profiles = Users->dsProfiles;
    tsProfilesList = named(new QWidget, "tsProfilesList");
    pcProfiles->addTab(tsProfilesList, QStringLiteral("tsProfilesList"));
    DBGridProfiles = grid(tsProfilesList, "DBGridProfiles", profiles,
                          {QStringLiteral("PROF_DESCRIPTION"), QStringLiteral("CalcMustChangePwd"),
                           QStringLiteral("INTERVAL_CHANGE_PWD"),
                           QStringLiteral("ItemNotAutorized")});
    auto *list = new QVBoxLayout(tsProfilesList);
    list->addWidget(DBGridProfiles);

    tsProfilesData = named(new QWidget, "tsProfilesData");
    pcProfiles->addTab(tsProfilesData, QStringLiteral("tsProfilesData"));
    DBEdit5 = bound(named(new DBEdit(tsProfilesData), "DBEdit5"), profiles, "PROF_DESCRIPTION");
    cbxMUST_CHANGE_PWD = bound(named(new DBCheckBox(tsProfilesData), "cbxMUST_CHANGE_PWD"),
                               profiles, "MUST_CHANGE_PWD");
    cbxMUST_CHANGE_PWD->setText(QStringLiteral("cbxMUST_CHANGE_PWD"));
    DBEdit6 = bound(named(new DBEdit(tsProfilesData), "DBEdit6"), profiles,
                    "INTERVAL_CHANGE_PWD");
    DBEdit6->setMaximumWidth(60);
    rgpHIDE_DISABLE_MENU = bound(named(new DBRadioGroup(tsProfilesData), "rgpHIDE_DISABLE_MENU"),
                                 profiles, "HIDE_DISABLE_MENU");
    rgpHIDE_DISABLE_MENU->setTitle(QStringLiteral("rgpHIDE_DISABLE_MENU"));
    rgpHIDE_DISABLE_MENU->setItems({QStringLiteral("1"), QStringLiteral("2")});
    rgpHIDE_DISABLE_MENU->setValues({QStringLiteral("1"), QStringLiteral("2")});
    rgpHIDE_DISABLE_MENU->setColumns(1);
    DBNavigator3 = named(new DBNavigator(tsProfilesData), "DBNavigator3");
    DBNavigator3->setDataSource(profiles);
    lblPROF_DESCRIPTION = label(tsProfilesData, "lblPROF_DESCRIPTION", DBEdit5);
    lblINTERVAL_CHANGE_PWD = label(tsProfilesData, "lblINTERVAL_CHANGE_PWD", DBEdit6);

    auto *fields = new QGridLayout(tsProfilesData);
    int row = 0;
    fields->addWidget(lblPROF_DESCRIPTION, row, 0);
    fields->addWidget(DBEdit5, row++, 1);
    fields->addWidget(cbxMUST_CHANGE_PWD, row++, 1);
    fields->addWidget(lblINTERVAL_CHANGE_PWD, row, 0);
    fields->addWidget(DBEdit6, row++, 1, Qt::AlignLeft);
    fields->addWidget(rgpHIDE_DISABLE_MENU, row++, 1, Qt::AlignLeft);
    fields->setRowStretch(row, 1);
    fields->addWidget(DBNavigator3, ++row, 0, 1, 2, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);
}

void TUsersAdministration::BuildAccessPage()
{
    tsPrograms = named(new QWidget, "tsPrograms");
    PageControl->addTab(tsPrograms, QStringLiteral("tsPrograms"));

    sbApply = flatButton(tsPrograms, "sbApply");
    sbRestore = flatButton(tsPrograms, "sbRestore");
    sbRestoreProfile = flatButton(tsPrograms, "sbRestoreProfile");
    PanelAboveProgs = titleBar(tsPrograms, "PanelAboveProgs");
    ImageList = named(new TLampImages(this), "ImageList");
    MenuItems = named(new TAccessTree(tsPrograms), "MenuItems");
    MenuItems->setImages(ImageList);

    pcPrograms = named(new QTabWidget(tsPrograms), "pcPrograms");
    tsAccessUsers = named(new QWidget, "tsAccessUsers");
    pcPrograms->addTab(tsAccessUsers, QStringLiteral("tsAccessUsers"));
    DBGridAccessUsers = grid(tsAccessUsers, "DBGridAccessUsers", Users->dsUsers,
                             {QStringLiteral("USER_NAME"), QStringLiteral("PROFILE")});
    (new QVBoxLayout(tsAccessUsers))->addWidget(DBGridAccessUsers);
    tsAccessProfiles = named(new QWidget, "tsAccessProfiles");
    pcPrograms->addTab(tsAccessProfiles, QStringLiteral("tsAccessProfiles"));
    DBGridAccessProfiles = grid(tsAccessProfiles, "DBGridAccessProfiles", Users->dsProfiles,
                                {QStringLiteral("PROF_DESCRIPTION")});
    (new QVBoxLayout(tsAccessProfiles))->addWidget(DBGridAccessProfiles);

    auto *left = new QVBoxLayout;
    sbSaveRightsPdf = flatButton(tsPrograms, "sbSaveRightsPdf");
    RightsExplainer = new TRightsExplainer(MenuItems, sbSaveRightsPdf, this);
    left->addLayout(toolbar({sbApply, sbRestore, sbRestoreProfile, sbSaveRightsPdf}));
    left->addWidget(PanelAboveProgs);
    left->addWidget(MenuItems, 1);
    auto *page = new QHBoxLayout(tsPrograms);
    page->addLayout(left, 3);
    page->addWidget(pcPrograms, 2);
}

// Slots run through guarded(): no exception crosses the event loop.
#define OSTREL_SLOT(handler) [this] { guarded([this] { handler(); }); }

void TUsersAdministration::WireUsersPage()
{
    connect(sbNewUser, &QToolButton::clicked, this, OSTREL_SLOT(sbNewUserClick));
    connect(sbChangeUserData, &QToolButton::clicked, this, OSTREL_SLOT(sbChangeUserDataClick));
    connect(sbUserAccess, &QToolButton::clicked, this, OSTREL_SLOT(sbUserAccessClick));
    connect(sbDeleteUser, &QToolButton::clicked, this, OSTREL_SLOT(sbDeleteUserClick));
    connect(btnChangePassword, &QPushButton::clicked, this, OSTREL_SLOT(btnChangePasswordClick));
    connect(pcUsers, &QTabWidget::currentChanged, this, OSTREL_SLOT(pcUsersChange));
    // The box's click handler also runs when a record change sets the box:
    // the picker must follow the shown record, not only the mouse.
    connect(cbxUSER_EXPIRE, &QCheckBox::toggled, this, OSTREL_SLOT(cbxUSER_EXPIREClick));
}

void TUsersAdministration::WireProfilesPage()
{
    connect(sbNewProfile, &QToolButton::clicked, this, OSTREL_SLOT(sbNewProfileClick));
    connect(sbChangeProfileData, &QToolButton::clicked, this,
            OSTREL_SLOT(sbChangeProfileDataClick));
    connect(sbProfileAccess, &QToolButton::clicked, this, OSTREL_SLOT(sbProfileAccessClick));
    connect(sbDeleteProfile, &QToolButton::clicked, this, OSTREL_SLOT(sbDeleteProfileClick));
    connect(cbxMUST_CHANGE_PWD, &QCheckBox::toggled, this, OSTREL_SLOT(cbxMUST_CHANGE_PWDClick));
}

void TUsersAdministration::WireAccessPage()
{
    connect(sbApply, &QToolButton::clicked, this, OSTREL_SLOT(sbApplyClick));
    connect(sbRestore, &QToolButton::clicked, this, OSTREL_SLOT(sbRestoreClick));
    connect(sbRestoreProfile, &QToolButton::clicked, this, OSTREL_SLOT(sbRestoreProfileClick));
    connect(pcPrograms, &QTabWidget::currentChanged, this, OSTREL_SLOT(pcProgramsChange));
    connect(MenuItems, &TAccessTree::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos) {
                guarded([&] { MenuItemsMouseDown(button, modifiers, pos); });
            });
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

#undef OSTREL_SLOT

void TUsersAdministration::Call(QMenuBar *menu)
{
    Prepare(menu);
    exec();
}

// ---- Activation, close, page change ---------------------------------------

void TUsersAdministration::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
    bool canClose = true;
    if (!guarded([&] { FormCloseQuery(canClose); }))
        canClose = true;
    if (canClose)
        QDialog::done(result);
}

void TUsersAdministration::FormActivate()
{
    ShowPage(PageControl, tsUsers);
    ShowPage(pcUsers, tsUsersList);
    Users->tblUsers->setFilter(QStringLiteral("[USER_NAME]<>'master'"));
    Users->tblUsers->setFiltered(true);
    PageControlChange();
    SetCaptions();
}

void TUsersAdministration::FormDeactivate()
{
    Users->tblUsers->setFilter(QString());
    Users->tblUsers->setFiltered(false);
}

void TUsersAdministration::FormCloseQuery(bool &CanClose)
{
    DisconnectDataChange();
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
    using Catalog::text;
    setWindowTitle(text(40027));

    PageControl->setTabText(PageControl->indexOf(tsUsers), text(40028));
    pcUsers->setTabText(pcUsers->indexOf(tsUsersList), text(40029));
    const int userTitles[] = {40030, 40031, 40032, 40033};
    for (int column = 0; column < 4; ++column)
        DBGridUsers->setColumnTitle(column, text(userTitles[column]));
    pcUsers->setTabText(pcUsers->indexOf(tsUsersData), text(40034));
    lblLAST_PWD_CHANGE->setText(text(40035));
    lblUSER_NAME->setText(text(40036));
    lblREAL_NAME->setText(text(40037));
    lblUSER_PWD->setText(text(40038));
    lblEXPIRATION_DATE->setText(text(40039));
    lblPROFILE->setText(text(40040));
    cbxUSER_EXPIRE->setText(text(40041));
    cbxUSER_ACTIVE->setText(text(40042));
    btnChangePassword->setText(text(40043));
    setHint(btnChangePassword, 40044);
    PanelPwdHistory->setText(QLatin1Char(' ') + text(40045));
    DBGridPwdHistory->setColumnTitle(0, text(40046));
    DBGridPwdHistory->setColumnTitle(1, text(40047));
    sbNewUser->setText(text(40048));
    setHint(sbNewUser, 40049);
    sbChangeUserData->setText(text(40050));
    setHint(sbChangeUserData, 40051);
    sbUserAccess->setText(text(40052));
    setHint(sbUserAccess, 40053);
    sbDeleteUser->setText(text(40054));
    setHint(sbDeleteUser, 40055);

    PageControl->setTabText(PageControl->indexOf(tsProfiles), text(40056));
    pcProfiles->setTabText(pcProfiles->indexOf(tsProfilesList), text(40057));
    const int profileTitles[] = {40058, 40059, 40060, 40061};
    for (int column = 0; column < 4; ++column)
        DBGridProfiles->setColumnTitle(column, text(profileTitles[column]));
    pcProfiles->setTabText(pcProfiles->indexOf(tsProfilesData), text(40064));
    lblPROF_DESCRIPTION->setText(text(40065));
    cbxMUST_CHANGE_PWD->setText(text(40066));
    lblINTERVAL_CHANGE_PWD->setText(text(40067));
    rgpHIDE_DISABLE_MENU->setTitle(text(40068));
    // New items, same stored values: the first still stores 1, the second 2.
    const int selected = rgpHIDE_DISABLE_MENU->itemIndex();
    rgpHIDE_DISABLE_MENU->setItems({text(40062), text(40063)});
    rgpHIDE_DISABLE_MENU->setItemIndex(selected);
    sbNewProfile->setText(text(40069));
    setHint(sbNewProfile, 40070);
    sbProfileAccess->setText(text(40071));
    setHint(sbProfileAccess, 40072);
    sbChangeProfileData->setText(text(40073));
    setHint(sbChangeProfileData, 40074);
    sbDeleteProfile->setText(text(40075));
    setHint(sbDeleteProfile, 40076);

    PageControl->setTabText(PageControl->indexOf(tsPrograms), text(40077));
    pcPrograms->setTabText(pcPrograms->indexOf(tsAccessUsers), text(40078));
    DBGridAccessUsers->setColumnTitle(0, text(40079));
    DBGridAccessUsers->setColumnTitle(1, text(40080));
    pcPrograms->setTabText(pcPrograms->indexOf(tsAccessProfiles), text(40081));
    DBGridAccessProfiles->setColumnTitle(0, text(40082));
    sbApply->setText(text(40083));
    RightsExplainer->setTexts();
    sbRestore->setText(text(40086));
    sbRestoreProfile->setText(text(40089));
}
