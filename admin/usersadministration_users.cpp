// The users page of the administration window: the list and data sub-pages
// and the operations "Novo Usuário", "Mudar Dados", "Acessos", "Eliminar
// Usuário" and "Mudar Senha".

#include "admin/usersadministration.h"

#include "admin/adminerror.h"
#include "admin/newuser.h"
#include "admin/ownerrights.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "platform/db/textfit.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbdateedit.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "store/dmOstrel.h"
#include "store/scrambler.h"
#include "texts/catalog.h"

#include <QTabWidget>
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

// The stored form of a typed password, cut to what the field holds so the
// stored text is the encoding of the characters kept.
QString encodedPassword(const QString &typed)
{
    const int size = userField("USER_PWD")->size();
    return Scrambler::Scramble(odb::fitText(typed, size));
}

// Stores the pending new user with its rights rows (one per registered menu
// item, copied from its profile when it has one) in one transaction, so a
// failure leaves no user and no rights rows behind.
void storeNewUser()
{
    odb::Table *users = usersTable();
    OwnerRightsTransaction transaction(users->database());
    userField("USER_PWD")->setAsString(encodedPassword(userField("USER_PWD")->asString()));
    userField("LAST_PWD_CHANGE")->setAsDate(QDate::currentDate());
    users->post();
    AddOwnerRights(Users->tblUAccess, QStringLiteral("USER_ID"),
                   userField("USER_ID")->asInteger());
    if (userField("PROFILE_ID")->asInteger() != 0)
        Users->UpdateUFromProfile->execSql();
    transaction.commit();
}

} // namespace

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
        if (!entry.isEmpty())
            break;
        dialogs().messageBox(MessageKind::Error, Catalog::text(40002), MbOk);
    }
    const QString encoded = encodedPassword(entry);
    odb::Table *users = usersTable();
    if (users->state() == State::Browse)
        users->edit();
    userField("USER_PWD")->setAsString(encoded);
    userField("LAST_PWD_CHANGE")->setAsDate(QDate::currentDate());
    users->post();
    // The list shows what the table holds now; the reset adds no history row.
    Users->tblHistory->close();
    Users->tblHistory->open();
    dialogs().messageBox(MessageKind::Information, Catalog::text(40004), MbOk);
}
