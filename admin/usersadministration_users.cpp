// The users page of the administration window: its layout, captions and
// handlers; the list and data sub-pages and the operations "Novo Usuário",
// "Mudar Dados", "Acessos", "Eliminar Usuário" and "Mudar Senha".

#include "admin/usersadministration.h"

#include "admin/adminerror.h"
#include "admin/newuser.h"
#include "admin/ownerrights.h"
#include "admin/pagewidgets.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/db/textfit.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbdateedit.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dblookupcombobox.h"
#include "platform/dbctrls/dbnavigator.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "store/dmOstrel.h"
#include "store/forcedpasswordchange.h"
#include "store/sessionregistry.h"
#include "store/passwordvault.h"
#include "store/securityclock.h"
#include "texts/catalog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

using State = odb::Table::State;

odb::Table *usersTable() { return Users->tblUsers; }

odb::Field *userField(const char *name)
{
    return usersTable()->fieldByName(QLatin1String(name));
}

// The users list: the rows the window's filter lets through.
bool usersListEmpty()
{
    return !usersTable()->isOpen() || usersTable()->isEmpty();
}

// What the users page shows in place of a stored password's reference.
const QString PasswordMask = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// A typed password hashed for the store, cut to what the field holds (as
// every password always was) so the hash is of the characters kept.
PasswordVault::Prepared preparedPassword(const QString &typed)
{
    const int size = userField("USER_PWD")->size();
    return PasswordVault::Prepare(usersTable()->database()->store(), odb::fitText(typed, size));
}

// Stores the pending new user with its rights rows (one per registered menu
// item, copied from its profile when it has one) in one transaction, so a
// failure leaves no user and no rights rows behind.
void storeNewUser()
{
    odb::Table *users = usersTable();
    // Hashed before the transaction takes the write lock; the row keeps
    // only the hash's reference.
    const PasswordVault::Prepared password = preparedPassword(userField("USER_PWD")->asString());
    OwnerRightsTransaction transaction(users->database());
    userField("USER_PWD")->setAsString(password.reference);
    userField("LAST_PWD_CHANGE")->setAsDate(SecurityClock::today());
    users->post();
    PasswordVault::Keep(users->database()->store(), userField("USER_ID")->asInteger(), password);
    AddOwnerRights(Users->tblUAccess, QStringLiteral("USER_ID"),
                   userField("USER_ID")->asInteger());
    if (userField("PROFILE_ID")->asInteger() != 0)
        Users->UpdateUFromProfile->execSql();
    transaction.commit();
}

} // namespace

using namespace AdminWidgets;

// ---- Layout ----------------------------------------------------------------

void TUsersAdministration::BuildUsersPage()
{
    tsUsers = named(new QWidget, "tsUsers");
    PageControl->addTab(tsUsers, QStringLiteral("tsUsers"));

    sbNewUser = commandButton(tsUsers, "sbNewUser", "list-add", QStyle::SP_FileIcon);
    sbChangeUserData = commandButton(tsUsers, "sbChangeUserData", "document-edit",
                                     QStyle::SP_FileDialogDetailedView);
    sbUserAccess = commandButton(tsUsers, "sbUserAccess", "dialog-password",
                                 QStyle::SP_FileDialogContentsView);
    sbDeleteUser = commandButton(tsUsers, "sbDeleteUser", "edit-delete", QStyle::SP_TrashIcon);
    pcUsers = named(new QTabWidget(tsUsers), "pcUsers");
    auto *page = new QVBoxLayout(tsUsers);
    page->addLayout(commandBar({sbNewUser, sbChangeUserData, sbUserAccess}, sbDeleteUser));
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
    // The field holds a reference to the password's hash, nothing to read:
    // shown as a row of dots whatever it holds.
    DBEdit3->setEchoMode(QLineEdit::Password);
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
    // The navigator right under the fields it moves through; the spare
    // height goes below it.
    fields->addWidget(DBNavigator2, row++, 0, 1, 2, Qt::AlignLeft);
    fields->setRowStretch(row, 1);
    fields->setColumnStretch(1, 1);

    // The password history of the current user, beside the fields.
    Panel4 = named(new QFrame(tsUsersData), "Panel4");
    Panel4->setFrameShape(QFrame::StyledPanel);
    PanelPwdHistory = titleBar(Panel4, "PanelPwdHistory");
    PanelPwdHistory->setText(QStringLiteral("PanelPwdHistory"));
    DBNavigator1 = named(new DBNavigator(Panel4), "DBNavigator1");
    DBNavigator1->setDataSource(Users->dsHistory);
    DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                    | DBNavigator::Last | DBNavigator::Delete);
    // The history's references are shown as the same mask.
    Users->tblHistory->fieldByName(QStringLiteral("USER_PWD"))->setDisplayFormat(PasswordMask);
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

#undef OSTREL_SLOT

void TUsersAdministration::SetUsersCaptions()
{
    using Catalog::text;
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
    setNavigatorHints(DBNavigator2);
    setNavigatorHints(DBNavigator1);
    DBNavigator1->setDeleteQuestion(text(40137));
}

// ---- Handlers --------------------------------------------------------------

void TUsersAdministration::pcUsersChange()
{
    if (pcUsers->currentWidget() == tsUsersData && usersTable()->state() != State::Edit)
        tsUsersDataEnter();
}

void TUsersAdministration::tsUsersListEnter()
{
    if (usersTable()->state() == State::Edit)
        PostForAdministrator(usersTable(), 40008);
}

void TUsersAdministration::tsUsersDataEnter()
{
    if (usersListEmpty())
        return;
    if (usersTable()->state() == State::Browse)
        usersTable()->edit();
    // The picker is bound to the row: it shows this user's own date.
    DBDateTimePicker1->refresh();
    DBDateTimePicker1->setEnabled(cbxUSER_EXPIRE->isChecked());
    ShowDirectoryOrigin();
}

void TUsersAdministration::tsUsersDataExit()
{
    if (FUsersDataExitSuspended || usersListEmpty())
        return;
    odb::Table *users = usersTable();
    if (users->state() == State::Insert)
        return;
    if (users->state() == State::Browse)
        users->edit();
    // Storing runs the data module's rule that copies a changed profile's
    // rights onto the user.
    PostForAdministrator(users, 40008);
}

void TUsersAdministration::cbxUSER_EXPIREClick()
{
    DBDateTimePicker1->setEnabled(cbxUSER_EXPIRE->isChecked());
}

void TUsersAdministration::sbNewUserClick()
{
    DisconnectDataChange();
    tsUsersDataExit();
    FUsersDataExitSuspended = true;
    // Whatever happens, the buttons follow the list again and leaving the
    // data page stores again.
    struct Restore {
        TUsersAdministration *window;
        ~Restore()
        {
            window->FUsersDataExitSuspended = false;
            guarded([this] { window->RefreshUsersPage(); });
        }
    } restore{this};

    ShowPage(pcUsers, tsUsersList);
    odb::Table *users = usersTable();
    users->append();
    int result = QDialog::Rejected;
    {
        auto dialog = std::make_unique<TNewUser>();
        try {
            result = dialog->exec();
        } catch (...) {
            users->cancel();
            throw;
        }
    }
    if (result != QDialog::Accepted) {
        users->cancel();
        return;
    }
    try {
        storeNewUser();
    } catch (const odb::EDBEngineError &error) {
        AbandonPending({users, Users->tblUAccess});
        RaiseForAdministrator(error, 40008);
    } catch (...) {
        AbandonPending({users, Users->tblUAccess});
        throw;
    }
}

void TUsersAdministration::sbChangeUserDataClick()
{
    if (usersListEmpty())
        return;
    ShowPage(pcUsers, tsUsersData);
    tsUsersDataEnter();
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

void TUsersAdministration::sbUserAccessClick()
{
    tsUsersDataExit();
    if (usersListEmpty())
        return;
    ShowPage(PageControl, tsPrograms);
    ShowPage(pcPrograms, tsAccessUsers);
    pcProgramsChange();
}

void TUsersAdministration::sbDeleteUserClick()
{
    if (usersListEmpty())
        return;
    try {
        usersTable()->remove();
    } catch (const EAbort &) {
        return;  // answered no: nothing changes, not even the page shown
    }
    ShowPage(pcUsers, tsUsersList);
    RefreshUsersPage();
}

void TUsersAdministration::btnChangePasswordClick()
{
    if (usersListEmpty())
        return;
    QString entry;
    for (;;) {
        entry.clear();
        if (!dialogs().inputBox(Catalog::text(40101), Catalog::text(40095), entry, true))
            return;
        // Only the empty text is refused: blanks are characters of a password.
        if (entry.isEmpty()) {
            dialogs().messageBox(MessageKind::Error, Catalog::text(40002), MbOk);
            continue;
        }
        const QString refusal = ResetRefusal(odb::fitText(entry, userField("USER_PWD")->size()));
        if (refusal.isEmpty())
            break;
        dialogs().messageBox(MessageKind::Warning, refusal, MbOk);
    }
    const PasswordVault::Prepared password = preparedPassword(entry);
    odb::Table *users = usersTable();
    const QString replaced = userField("USER_PWD")->asString();
    if (users->state() == State::Browse)
        users->edit();
    userField("USER_PWD")->setAsString(password.reference);
    userField("LAST_PWD_CHANGE")->setAsDate(SecurityClock::today());
    // Someone else knows the new password now: its owner must change it at
    // the next login, as an imported account must. Both are stored or neither.
    odb::Store &store = users->database()->store();
    store.write([&] {
        users->post();
        PasswordVault::Keep(store, userField("USER_ID")->asInteger(), password);
        PasswordVault::Discard(store, replaced);
        ForcedPasswordChange::Require(store, userField("USER_ID")->asInteger());
        SessionRegistry::EndAfterPasswordReset(store, userField("USER_NAME")->asString());
    });
    // The list shows what the table holds now; the reset adds no history row.
    Users->tblHistory->close();
    Users->tblHistory->open();
    dialogs().messageBox(MessageKind::Information, Catalog::text(40004), MbOk);
}
