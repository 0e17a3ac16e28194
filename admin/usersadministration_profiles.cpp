// The profiles page of the administration window: its layout, captions and
// handlers; the list and data sub-pages and "Novo Perfil", "Mudar dados",
// "Acessos" and "Eliminar Perfil".

#include "admin/usersadministration.h"

#include "admin/adminerror.h"
#include "admin/newprofile.h"
#include "admin/ownerrights.h"
#include "platform/db/errors.h"
#include "admin/pagewidgets.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbnavigator.h"
#include "platform/dbctrls/dbradiogroup.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "store/administrators.h"
#include "store/audittrail.h"
#include "store/dmOstrel.h"
#include "store/secondfactorpolicy.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

using State = odb::Table::State;

// Builds the profiles page, connects its widgets and changes profiles through the one shared
// table, Users->tblProfiles, whose current row is what the handlers act on. BuildProfilesPage has
// to run before WireProfilesPage and SetProfilesCaptions, because both use the widgets it creates.
// Edits made in bound controls stay pending in the table until tsProfilesDataExit posts them,
// while a new profile is appended, filled in a dialog and then stored or cancelled within a single
// click. The administering mark takes another path: it is read and written through the store, and
// RefreshProfileAdministering reloads it as the current row changes.
odb::Table *profilesTable() { return Users->tblProfiles; }

// A closed table counts as empty. The open test comes first, so isEmpty() is asked only of an open
// table.
bool profilesEmpty()
{
    return !profilesTable()->isOpen() || profilesTable()->isEmpty();
}

// The audit detail of a change of the administering mark.
QString administeringDetail(const QString &description, bool administers)
{
    // For a profile described as Clerks, true gives "Clerks: administers users" and false gives
    // "Clerks: does not administer users".
    return description + (administers ? QStringLiteral(": administers users")
                                      : QStringLiteral(": does not administer users"));
}

// The profiles table's current row, when it is a stored profile.
bool storedProfile(int *id, QString *description)
{
    odb::Table *profiles = profilesTable();
    // A row still being inserted is refused, as nothing can be attached to it yet; a row in Edit
    // state is accepted. On false neither output is written, so callers must not use them.
    if (!profiles->isOpen() || profiles->isEmpty() || profiles->state() == State::Insert)
        return false;
    *id = profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
    *description = profiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString();
    return true;
}

// Stores the pending new profile with one not-authorized rights row per
// registered menu item, all in one transaction.
// Its second-factor requirement and its administering mark are written
// either way, so a new profile never inherits the mark of a deleted one
// that had its identifier; a profile made administering says so in the
// audit trail.
void storeNewProfile(bool requireFactor, bool administers)
{
    odb::Table *profiles = profilesTable();
    // Opened before the post, so that the profile row itself belongs to the transaction along with
    // everything that depends on it.
    OwnerRightsTransaction transaction(profiles->database());
    profiles->post();
    // Read after the post, so this is the identifier of the stored row; the rights rows, the
    // factor requirement and the mark are all keyed by it.
    const int id = profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
    AddOwnerRights(Users->tblPAccess, QStringLiteral("PROF_ID"), id);
    odb::Store &store = profiles->database()->store();
    SecondFactorPolicy::SetProfileRequires(store, id, requireFactor);
    Administrators::SetAdministering(store, id, administers);
    if (administers)
        AuditTrail::Record(store, AuditTrail::Kind::ProfileChanged,
            administeringDetail(profiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString(), true));
    // Reached only when every write above succeeded. An exception skips it and goes to
    // sbNewProfileClick, which abandons what is pending in both tables.
    transaction.commit();
}

} // namespace

using namespace AdminWidgets;

// ---- Layout ----------------------------------------------------------------

void TUsersAdministration::BuildProfilesPage()
{
    tsProfiles = named(new QWidget, "tsProfiles");
    // The tab texts set while building are only object names; SetProfilesCaptions replaces them
    // with catalog texts.
    PageControl->addTab(tsProfiles, QStringLiteral("tsProfiles"));

    sbNewProfile = commandButton(tsProfiles, "sbNewProfile", "list-add", QStyle::SP_FileIcon);
    sbChangeProfileData = commandButton(tsProfiles, "sbChangeProfileData", "document-edit",
                                        QStyle::SP_FileDialogDetailedView);
    sbProfileAccess = commandButton(tsProfiles, "sbProfileAccess", "dialog-password",
                                    QStyle::SP_FileDialogContentsView);
    sbDeleteProfile = commandButton(tsProfiles, "sbDeleteProfile", "edit-delete",
                                    QStyle::SP_TrashIcon);
    pcProfiles = named(new QTabWidget(tsProfiles), "pcProfiles");
    auto *page = new QVBoxLayout(tsProfiles);
    page->addLayout(
        commandBar({sbNewProfile, sbChangeProfileData, sbProfileAccess}, sbDeleteProfile));
    page->addWidget(pcProfiles);

    odb::DataSource *profiles = Users->dsProfiles;
    tsProfilesList = named(new QWidget, "tsProfilesList");
    pcProfiles->addTab(tsProfilesList, QStringLiteral("tsProfilesList"));
    // The order of these four fields fixes the column numbers 0 to 3 that SetProfilesCaptions uses
    // for the titles. Moving a field here means moving its title there.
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
    // Items and values are paired by position: choosing the second button stores "2" in
    // HIDE_DISABLE_MENU.
    rgpHIDE_DISABLE_MENU->setValues({QStringLiteral("1"), QStringLiteral("2")});
    rgpHIDE_DISABLE_MENU->setColumns(1);
    cbxREQUIRE_MFA = named(new QCheckBox(tsProfilesData), "cbxREQUIRE_MFA");
    // A plain check box without a data source: moving to another row does not update it, so
    // RefreshProfileAdministering has to.
    cbxADMINISTERS = named(new QCheckBox(tsProfilesData), "cbxADMINISTERS");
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
    fields->addWidget(cbxREQUIRE_MFA, row++, 1);
    fields->addWidget(cbxADMINISTERS, row++, 1);
    fields->addWidget(DBNavigator3, row++, 0, 1, 2, Qt::AlignLeft);
    // row is now 7, the first unused line; stretching it keeps the fields together at the top.
    fields->setRowStretch(row, 1);
    fields->setColumnStretch(1, 1);
}

// Slots run through guarded(): no exception crosses the event loop.
#define OSTREL_SLOT(handler) [this] { guarded([this] { handler(); }); }

void TUsersAdministration::WireProfilesPage()
{
    connect(sbNewProfile, &QToolButton::clicked, this, OSTREL_SLOT(sbNewProfileClick));
    connect(sbChangeProfileData, &QToolButton::clicked, this,
            OSTREL_SLOT(sbChangeProfileDataClick));
    connect(sbProfileAccess, &QToolButton::clicked, this, OSTREL_SLOT(sbProfileAccessClick));
    connect(sbDeleteProfile, &QToolButton::clicked, this, OSTREL_SLOT(sbDeleteProfileClick));
    // toggled also fires when a record change sets the box, so the interval field follows the
    // shown profile as well as the mouse.
    connect(cbxMUST_CHANGE_PWD, &QCheckBox::toggled, this, OSTREL_SLOT(cbxMUST_CHANGE_PWDClick));
    // Kept beside the profile's row: written when clicked, shown again at
    // every move of the list.
    connect(cbxADMINISTERS, &QCheckBox::clicked, this, OSTREL_SLOT(cbxADMINISTERSClick));
    // Only a signal without a field reloads the mark; a change of a single field leaves the box as
    // it is.
    connect(Users->dsProfiles, &odb::DataSource::dataChanged, this, [this](odb::Field *field) {
        if (!field)
            guarded([this] { RefreshProfileAdministering(); });
    });
}

#undef OSTREL_SLOT

void TUsersAdministration::SetProfilesCaptions()
{
    using Catalog::text;
    PageControl->setTabText(PageControl->indexOf(tsProfiles), text(40056));
    pcProfiles->setTabText(pcProfiles->indexOf(tsProfilesList), text(40057));
    // Titles in the column order given to the grid in BuildProfilesPage; the loop's limit of 4
    // must match both lists.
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
    // Puts back the choice read before the items were replaced, so changing captions does not
    // change the selection.
    rgpHIDE_DISABLE_MENU->setItemIndex(selected);
    sbNewProfile->setText(text(40069));
    setHint(sbNewProfile, 40070);
    sbProfileAccess->setText(text(40071));
    setHint(sbProfileAccess, 40072);
    sbChangeProfileData->setText(text(40073));
    setHint(sbChangeProfileData, 40074);
    sbDeleteProfile->setText(text(40075));
    setHint(sbDeleteProfile, 40076);
    setNavigatorHints(DBNavigator3);
    cbxADMINISTERS->setText(text(40823));
    // Loads the mark for the current row now, without waiting for the next move in the list.
    RefreshProfileAdministering();
}

// ---- Handlers --------------------------------------------------------------

void TUsersAdministration::tsProfilesDataEnter()
{
    DBEdit6->setEnabled(cbxMUST_CHANGE_PWD->isChecked());
}

void TUsersAdministration::tsProfilesDataExit()
{
    // Only an edit is posted here. A row in Insert state belongs to sbNewProfileClick, which
    // stores it together with its rights rows or cancels it.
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
    // A pending edit of the current profile is posted before append() moves the table to a new
    // row.
    tsProfilesDataExit();
    // From here on the page is refreshed on every way out: cancelled, stored or failed. guarded()
    // matters in the destructor, since an exception leaving it during unwinding would end the
    // program.
    struct Refresh {
        TUsersAdministration *window;
        ~Refresh() { guarded([this] { window->RefreshProfilesPage(); }); }
    } refresh{this};

    odb::Table *profiles = profilesTable();
    // The new row is pending for as long as the dialog is open, so each path below must either
    // post or cancel it.
    profiles->append();
    int result = QDialog::Rejected;
    bool requireFactor = false;
    bool administers = false;
    {
        auto dialog = std::make_unique<TNewProfile>();
        try {
            result = dialog->exec();
            // The two choices are copied while the dialog exists; it is destroyed at the end of
            // this block, before anything is stored.
            requireFactor = dialog->cbxREQUIRE_MFA->isChecked();
            administers = dialog->cbxADMINISTERS->isChecked();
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
        storeNewProfile(requireFactor, administers);
    } catch (const odb::EDBEngineError &error) {
        // The failure may have come from either table, so both are abandoned. The transaction
        // object is already gone by now, destroyed uncommitted as the exception left
        // storeNewProfile.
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
    // A table already in Edit or Insert state is left in it, so pending input is kept.
    if (profilesTable()->state() == State::Browse)
        profilesTable()->edit();
    // Called directly because toggled fires only when the box changes; the interval field must be
    // right even when it did not.
    tsProfilesDataEnter();
    DBEdit5->setFocus(Qt::OtherFocusReason);
}

void TUsersAdministration::sbProfileAccessClick()
{
    if (profilesEmpty())
        return;
    ShowPage(PageControl, tsPrograms);
    ShowPage(pcPrograms, tsAccessProfiles);
    // Called explicitly, so the handler runs even when both tabs were already current and no
    // change of page was signalled.
    pcProgramsChange();
}

void TUsersAdministration::sbDeleteProfileClick()
{
    if (profilesEmpty())
        return;
    try {
        // Declining the question arrives as EAbort and ends the click quietly. Other exceptions
        // pass on to guarded() in the slot, and the list page is not shown.
        profilesTable()->remove();
    } catch (const EAbort &) {
        return;  // answered no: nothing changes
    }
    ShowPage(pcProfiles, tsProfilesList);
    RefreshProfilesPage();
}

void TUsersAdministration::RefreshProfileAdministering()
{
    if (!cbxADMINISTERS)
        return;
    int id = 0;
    QString description;
    const bool stored = storedProfile(&id, &description);
    // Without a stored profile the box is disabled and cleared, as there is no identifier to
    // attach a mark to.
    cbxADMINISTERS->setEnabled(stored);
    // The store is asked only when stored is true, because id is still 0 otherwise. setChecked()
    // emits toggled but not clicked, so showing the mark never runs cbxADMINISTERSClick and writes
    // nothing back.
    cbxADMINISTERS->setChecked(stored
        && Administrators::IsAdministeringProfile(profilesTable()->database()->store(), id));
}

// The mark is written at once, with its audit event, in one transaction.
void TUsersAdministration::cbxADMINISTERSClick()
{
    int id = 0;
    QString description;
    if (!storedProfile(&id, &description)) {
        // The click has already flipped the box, so it is cleared again when there is no stored
        // profile to mark.
        cbxADMINISTERS->setChecked(false);
        return;
    }
    // The box already shows its new state when clicked arrives, so this is the value to store, not
    // the previous one.
    const bool administers = cbxADMINISTERS->isChecked();
    odb::Store &store = profilesTable()->database()->store();
    try {
        store.write([&] {
            Administrators::SetAdministering(store, id, administers);
            AuditTrail::Record(store, AuditTrail::Kind::ProfileChanged,
                               administeringDetail(description, administers));
        });
    } catch (...) {
        // Nothing was written: the box shows what the store holds.
        RefreshProfileAdministering();
        // Rethrown after the box is corrected, so that guarded() in the slot still receives the
        // failure.
        throw;
    }
}
