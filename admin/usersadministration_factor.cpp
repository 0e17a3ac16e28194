// TUsersAdministration: the second factor's parts of the window: the users
// page's strip (enrolled or not, "Redefinir segundo fator") and the
// profiles page's "Exige segundo fator".
#include "admin/usersadministration.h"

#include "admin/factorstatus.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/audittrail.h"
#include "store/dmOstrel.h"
#include "store/secondfactorpolicy.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QLayout>

namespace {

// The profiles table's current row, when it is a stored profile.
bool currentProfile(int *id, QString *description)
{
    odb::Table *profiles = Users->tblProfiles;
    // A row still being inserted is not a stored profile yet, so it counts as none, as does a
    // closed or empty table. On false, id and description are left untouched.
    if (!profiles->isOpen() || profiles->isEmpty() || profiles->state() == odb::Table::State::Insert)
        return false;
    *id = profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
    *description = profiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString();
    return true;
}

} // namespace

void TUsersAdministration::BuildFactorParts(odb::Store *store)
{
    FactorStatus = new TFactorStatus(Users->dsUsers, store, tsUsersList);
    if (QLayout *list = tsUsersList->layout())
        list->addWidget(FactorStatus);
    // clicked fires only for the user's action, not for setChecked, so RefreshProfileFactor can
    // set the box without writing the mark back to the store.
    connect(cbxREQUIRE_MFA, &QCheckBox::clicked, this, [this] { guarded([this] { cbxREQUIRE_MFAClick(); }); });
    connect(Users->dsProfiles, &odb::DataSource::dataChanged, this, [this](odb::Field *field) {
        // A signal that names a field is ignored; only one with a null field reads the mark again.
        if (!field)
            guarded([this] { RefreshProfileFactor(); });
    });
}

void TUsersAdministration::SetFactorCaptions()
{
    cbxREQUIRE_MFA->setText(Catalog::text(40464));
    // The check box gets its caption even when BuildFactorParts has not run; what follows needs
    // FactorStatus.
    if (!FactorStatus)
        return;
    FactorStatus->SetCaptions();
    FactorStatus->Refresh();
    RefreshProfileFactor();
}

void TUsersAdministration::RefreshProfileFactor()
{
    int id = 0;
    QString description;
    const bool stored = currentProfile(&id, &description);
    cbxREQUIRE_MFA->setEnabled(stored);
    // The && keeps the store from being asked when there is no stored profile: id is still 0 then,
    // and the box is shown cleared and disabled.
    cbxREQUIRE_MFA->setChecked(stored
        && SecondFactorPolicy::ProfileRequires(Users->tblProfiles->database()->store(), id));
}

// The mark is written at once, with its audit event, in one transaction.
void TUsersAdministration::cbxREQUIRE_MFAClick()
{
    int id = 0;
    QString description;
    if (!currentProfile(&id, &description)) {
        // The click has already flipped the box, so it is cleared again when there is no profile
        // to hold the mark.
        cbxREQUIRE_MFA->setChecked(false);
        return;
    }
    const bool required = cbxREQUIRE_MFA->isChecked();
    odb::Store &store = Users->tblProfiles->database()->store();
    store.write([&] {
        SecondFactorPolicy::SetProfileRequires(store, id, required);
        // The event text starts with the profile's description: ticking the box for "Clerk"
        // records "Clerk: second factor required".
        AuditTrail::Record(store, AuditTrail::Kind::ProfileChanged,
            description + (required ? QStringLiteral(": second factor required")
                                    : QStringLiteral(": second factor not required")));
    });
}
