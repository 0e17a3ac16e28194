// The profiles page of the administration window: the list and data
// sub-pages and "Novo Perfil", "Mudar dados", "Acessos" and "Eliminar
// Perfil".

#include "admin/usersadministration.h"

#include "admin/adminerror.h"
#include "admin/newprofile.h"
#include "admin/ownerrights.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "store/dmOstrel.h"

#include <QTabWidget>
#include <memory>

namespace {

using State = odb::Table::State;

odb::Table *profilesTable() { return Users->tblProfiles; }

bool profilesEmpty()
{
    return !profilesTable()->isOpen() || profilesTable()->isEmpty();
}

// Stores the pending new profile with one not-authorized rights row per
// registered menu item, all in one transaction.
void storeNewProfile()
{
    odb::Table *profiles = profilesTable();
    OwnerRightsTransaction transaction(profiles->database());
    profiles->post();
    AddOwnerRights(Users->tblPAccess, QStringLiteral("PROF_ID"),
                   profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger());
    transaction.commit();
}

} // namespace

void TUsersAdministration::tsProfilesDataEnter()
{
    DBEdit6->setEnabled(cbxMUST_CHANGE_PWD->isChecked());
}

void TUsersAdministration::tsProfilesDataExit()
{
    if (profilesTable()->state() == State::Edit)
        PostForAdministrator(profilesTable(), 40124);
}

void TUsersAdministration::cbxMUST_CHANGE_PWDClick()
{
    // Disabling the field keeps the stored interval.
    DBEdit6->setEnabled(cbxMUST_CHANGE_PWD->isChecked());
}

void TUsersAdministration::sbNewProfileClick()
{
    DisconnectDataChange();
    tsProfilesDataExit();
    struct Refresh {
        TUsersAdministration *window;
        ~Refresh() { guarded([this] { window->RefreshProfilesPage(); }); }
    } refresh{this};

    odb::Table *profiles = profilesTable();
    profiles->append();
    int result = QDialog::Rejected;
    {
        auto dialog = std::make_unique<TNewProfile>();
        try {
            result = dialog->exec();
        } catch (...) {
            profiles->cancel();
            throw;
        }
    }
    if (result != QDialog::Accepted) {
        profiles->cancel();
        return;
    }
    try {
        storeNewProfile();
    } catch (const odb::EDBEngineError &error) {
        AbandonPending({profiles, Users->tblPAccess});
        RaiseForAdministrator(error, 40124);
    } catch (...) {
        AbandonPending({profiles, Users->tblPAccess});
        throw;
    }
}

void TUsersAdministration::sbChangeProfileDataClick()
{
    if (profilesEmpty())
        return;
    ShowPage(pcProfiles, tsProfilesData);
    if (profilesTable()->state() == State::Browse)
        profilesTable()->edit();
    tsProfilesDataEnter();
    DBEdit5->setFocus(Qt::OtherFocusReason);
}

void TUsersAdministration::sbProfileAccessClick()
{
    if (profilesEmpty())
        return;
    ShowPage(PageControl, tsPrograms);
    ShowPage(pcPrograms, tsAccessProfiles);
    pcProgramsChange();
}

void TUsersAdministration::sbDeleteProfileClick()
{
    if (profilesEmpty())
        return;
    try {
        profilesTable()->remove();
    } catch (const EAbort &) {
        return;  // answered no: nothing changes
    }
    ShowPage(pcProfiles, tsProfilesList);
    RefreshProfilesPage();
}
