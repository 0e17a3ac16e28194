// TUsersAdministration: the page "Sessões", who is logged in where.
#include "admin/usersadministration.h"

#include "admin/sessionspage.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QTabWidget>

void TUsersAdministration::BuildSessionsParts()
{
    odb::Table *users = Users->tblUsers;
    if (!users->isOpen())
        return; // no store yet (the window is being built without tables)
    tsSessions = new TSessionsPage(&users->database()->store(), PageControl);
    PageControl->addTab(tsSessions, QStringLiteral("tsSessions"));
}

void TUsersAdministration::SetSessionsCaptions()
{
    if (!tsSessions)
        return;
    PageControl->setTabText(PageControl->indexOf(tsSessions), Catalog::text(40740));
    tsSessions->SetCaptions();
}
