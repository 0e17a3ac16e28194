// TUsersAdministration: the page "Diretório", the site's directory login.
#include "admin/usersadministration.h"

#include "admin/directorypage.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "store/directorylinks.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Puts label after button in the row of buttons that holds it.
void placeAfter(QWidget *button, QLabel *label)
{
    for (QHBoxLayout *row : button->parentWidget()->findChildren<QHBoxLayout *>()) {
        const int index = row->indexOf(button);
        if (index >= 0) {
            row->insertWidget(row->count() - 1, label);
            return;
        }
    }
}

} // namespace

void TUsersAdministration::BuildDirectoryParts()
{
    odb::Table *users = Users->tblUsers;
    lblDirectoryUser = new QLabel(tsUsersData);
    lblDirectoryUser->setObjectName(QStringLiteral("lblDirectoryUser"));
    lblDirectoryUser->hide();
    placeAfter(btnChangePassword, lblDirectoryUser);
    if (!users->isOpen())
        return; // no store yet (the window is being built without tables)
    tsDirectory = new TDirectoryPage(&users->database()->store(), PageControl);
    PageControl->addTab(tsDirectory, QStringLiteral("tsDirectory"));
}

void TUsersAdministration::SetDirectoryCaptions()
{
    if (!tsDirectory)
        return;
    PageControl->setTabText(PageControl->indexOf(tsDirectory), Catalog::text(40630));
    tsDirectory->SetCaptions();
}

// A directory user's password is the directory's: the users page offers no
// way to set it and says where the user comes from instead.
void TUsersAdministration::ShowDirectoryOrigin()
{
    odb::Table *users = Users->tblUsers;
    const QString name = users->fieldByName(QStringLiteral("USER_NAME"))->asString();
    const DirectoryLinks::Link link = DirectoryLinks::LinkOf(users->database()->store(), name);
    const bool directory = !link.directoryId.isEmpty();
    btnChangePassword->setVisible(!directory);
    if (btnGeneratePassword)
        btnGeneratePassword->setVisible(!directory);
    lblDirectoryUser->setVisible(directory);
    lblDirectoryUser->setText(directory ? Catalog::format(40607, link.directoryName) : QString());
}
