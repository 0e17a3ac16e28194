// TUsersAdministration: the password policy's parts of the window: the
// page "Política de senhas", the policy check of an administrator's reset
// and the users page's "Gerar Senha", which stores a generated password.
#include "admin/usersadministration.h"

#include "admin/pagewidgets.h"
#include "admin/passwordpolicypage.h"
#include "component/passwordrules.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "store/forcedpasswordchange.h"
#include "store/sessionregistry.h"
#include "store/passwordvault.h"
#include "texts/catalog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>

namespace {

odb::Table *usersTable() { return Users->tblUsers; }

QString userText(const char *field)
{
    return usersTable()->fieldByName(QLatin1String(field))->asString();
}

// Built on each call from the PROFILE_ID of the current row, so the rules follow the selected
// user. The table must be open and on a row.
PasswordRules rulesForCurrentUser()
{
    return PasswordRules::ForProfile(
        usersTable()->database()->store(),
        usersTable()->fieldByName(QStringLiteral("PROFILE_ID"))->asInteger());
}

// Puts button beside anchor, in the cell of the grid that holds anchor.
void placeBeside(QWidget *anchor, QWidget *button)
{
    // The search takes in nested layouts too, but indexOf finds only a widget that a grid holds
    // directly. If no grid holds anchor, nothing is moved.
    const QList<QGridLayout *> grids = anchor->parentWidget()->findChildren<QGridLayout *>();
    for (QGridLayout *grid : grids) {
        const int index = grid->indexOf(anchor);
        if (index < 0)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        // The cell must be read before removeWidget, which makes index stale. An anchor at row 4,
        // column 1 spanning 1 by 2 gives the pair that same place and span.
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        grid->removeWidget(anchor);
        auto *pair = new QHBoxLayout;
        pair->addWidget(anchor);
        pair->addWidget(button);
        // The stretch takes the spare width and keeps the buttons together. placeAfter counts on
        // it as the last item: with two buttons and the stretch it inserts at 3 - 1 = 2, just
        // before the stretch.
        pair->addStretch(1);
        grid->addLayout(pair, row, column, rows, columns);
        return;
    }
}

} // namespace

// Must run before BuildDirectoryParts, whose placeAfter looks for btnChangePassword in a
// horizontal row; placeBeside creates that row here. The button is made even without an open
// table, so SetPolicyCaptions can use it unchecked, while the page needs the store.
void TUsersAdministration::BuildPolicyParts()
{
    btnGeneratePassword = AdminWidgets::named(
        new QPushButton(QStringLiteral("btnGeneratePassword"), tsUsersData), "btnGeneratePassword");
    placeBeside(btnChangePassword, btnGeneratePassword);
    connect(btnGeneratePassword, &QPushButton::clicked, this,
            [this] { guarded([this] { btnGeneratePasswordClick(); }); });
    if (!usersTable()->isOpen())
        return; // no store yet (the window is being built without tables)
    tsPasswordPolicy = new TPasswordPolicyPage(&usersTable()->database()->store(), PageControl);
    PageControl->addTab(tsPasswordPolicy, QStringLiteral("tsPasswordPolicy"));
}

void TUsersAdministration::SetPolicyCaptions()
{
    btnGeneratePassword->setText(Catalog::text(40430));
    btnGeneratePassword->setToolTip(Catalog::text(40431));
    if (!tsPasswordPolicy)
        return;
    PageControl->setTabText(PageControl->indexOf(tsPasswordPolicy), Catalog::text(40400));
    tsPasswordPolicy->SetCaptions();
}

// Judges the password by the current row's profile, login name and real name, so the user being
// reset must be the selected one. It writes nothing.
QString TUsersAdministration::ResetRefusal(const QString &password)
{
    return rulesForCurrentUser().refusalText(password, userText("USER_NAME"),
                                             userText("REAL_NAME"));
}

void TUsersAdministration::btnGeneratePasswordClick()
{
    odb::Table *users = usersTable();
    if (!users->isOpen() || users->isEmpty())
        return;
    const QString generated =
        rulesForCurrentUser().generate(userText("USER_NAME"), userText("REAL_NAME"));
    // An empty result means no password was generated; stopping here leaves the stored one as it
    // was.
    if (generated.isEmpty()) {
        dialogs().messageBox(MessageKind::Error, Catalog::text(40432), MbOk);
        return;
    }
    odb::Database *database = users->database();
    const int userId = users->fieldByName(QStringLiteral("USER_ID"))->asInteger();
    const PasswordVault::Prepared password = PasswordVault::Prepare(database->store(), generated);
    // Read before the field is overwritten below; afterwards Discard would be handed the new
    // reference instead of the old one.
    const QString replaced = users->fieldByName(QStringLiteral("USER_PWD"))->asString();
    database->store().write([&] {
        // Only a browsing row needs edit(). A row already being edited stays as it is, and its
        // pending changes are posted together with the password.
        if (users->state() == odb::Table::State::Browse)
            users->edit();
        users->fieldByName(QStringLiteral("USER_PWD"))->setAsString(password.reference);
        users->fieldByName(QStringLiteral("LAST_PWD_CHANGE"))->setAsDate(QDate::currentDate());
        users->post();
        PasswordVault::Keep(database->store(), userId, password);
        PasswordVault::Discard(database->store(), replaced);
        // Someone else chose it: the user replaces it at the next login.
        ForcedPasswordChange::Require(database->store(), userId);
        SessionRegistry::EndAfterPasswordReset(database->store(), userText("USER_NAME"));
    });
    // Reopened once the write is done, so that the history list is read afresh.
    Users->tblHistory->close();
    Users->tblHistory->open();
    // Shown only after the write has returned, so an exception there never announces a password
    // that was not stored. The row holds just the reference, so the administrator must pass the
    // password on from this message.
    dialogs().messageBox(MessageKind::Information, Catalog::format(40429, generated), MbOk);
}
