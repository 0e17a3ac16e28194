// TUsersAdministration: the account-security parts of the window: the
// audit page, the users page's account strip, the retention purge at the
// window's opening and the audit events of the registry synchronisation.
#include "admin/usersadministration.h"

#include "admin/accountstatus.h"
#include "admin/auditpage.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/dmOstrel.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QLayout>
#include <QSet>
#include <QTabWidget>

namespace {

odb::Store &storeOf(odb::Table *table) { return table->database()->store(); }

} // namespace

// The strip goes under the users list; the audit page is the fourth page.
// Both read the store lazily, so building the window opens nothing.
void TUsersAdministration::BuildSecurityParts()
{
    odb::Store *store = nullptr;
    if (Users->tblUsers->isOpen())
        store = &storeOf(Users->tblUsers);
    if (!store)
        return; // no store yet (the window is being built without tables)
    AccountStatus = new TAccountStatus(Users->dsUsers, store, tsUsersList);
    if (QLayout *list = tsUsersList->layout())
        list->addWidget(AccountStatus);
    tsAudit = new TAuditPage(store, PageControl);
    PageControl->addTab(tsAudit, QStringLiteral("tsAudit"));
    BuildFactorParts(store);
}

void TUsersAdministration::SetSecurityCaptions()
{
    if (tsAudit) {
        PageControl->setTabText(PageControl->indexOf(tsAudit), Catalog::text(40162));
        tsAudit->SetCaptions();
    }
    if (AccountStatus) {
        AccountStatus->SetCaptions();
        AccountStatus->Refresh();
    }
    SetFactorCaptions();
}

// Events older than the retention period, and failure rows that no longer
// count, are removed in one transaction when the window opens.
void TUsersAdministration::PurgeAudit()
{
    odb::Store &store = storeOf(Users->tblUsers);
    if (!store.hasTable(SecurityTables::eventsTable()))
        return;
    store.write([&] {
        if (AuditRetentionDays > 0)
            AuditTrail::Purge(store, SecurityClock::now().addDays(-AuditRetentionDays));
        AccountState::PurgeStale(store, Lockout);
    });
}

QStringList TUsersAdministration::RegistryNames()
{
    QStringList names;
    odb::Statement st(storeOf(Users->tblProgs), QStringLiteral("SELECT MENU_NAME FROM Progs"));
    while (st.step())
        names.append(st.raw(0).toString());
    return names;
}

// One event when the synchronisation added or removed registry items.
void TUsersAdministration::RecordRegistryChange(const QStringList &before)
{
    const QStringList after = RegistryNames();
    const QSet<QString> old(before.cbegin(), before.cend());
    const QSet<QString> now(after.cbegin(), after.cend());
    const int added = int((now - old).size());
    const int removed = int((old - now).size());
    if (added == 0 && removed == 0)
        return;
    AuditTrail::RecordChange(storeOf(Users->tblProgs), AuditTrail::Kind::RegistryChanged,
        QStringLiteral("%1 added, %2 removed").arg(added).arg(removed));
}
