// TOstrel: the password change and the forced change of the login.
#include "component/ostrel.h"

#include "component/mudapwd.h"
#include "component/passwordrules.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/directorylinks.h"
#include "store/forcedpasswordchange.h"
#include "store/securityclock.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "texts/catalog.h"

#include <QLineEdit>

namespace {

// Keeps uMudaPwd pointing at the dialog only while it exists.
struct MudaPwdScope {
    std::unique_ptr<TMudaPwd> dialog = std::make_unique<TMudaPwd>();
    MudaPwdScope() { uMudaPwd = dialog.get(); }
    ~MudaPwdScope() { uMudaPwd = nullptr; }
};

// Drops whatever a failed store left pending in a table and re-reads its row.
void discardPending(odb::Table *table)
{
    try {
        if (table->state() == odb::Table::State::Edit
            || table->state() == odb::Table::State::Insert)
            table->cancel();
        if (table->isOpen())
            table->refresh();
    } catch (...) {
        // The transaction was rolled back; a table that cannot re-read now
        // re-reads on its next move.
    }
}

} // namespace

void TOstrel::ChangeUserPassword()
{
    requireRunMode("ChangeUserPassword");
    // Only the person logged in (or the login's own forced change, once the
    // password has passed) changes a password: an ended session's record
    // keeps a name, never the right to change its password.
    if (!m_loggedIn && !m_inLoginSteps) {
        dialogs().messageBox(MessageKind::Information, Catalog::text(40821), MbOk);
        return;
    }
    // A directory user's password is the directory's to change.
    if (m_tblUsers->isOpen()
        && DirectoryLinks::IsDirectoryUser(m_tblUsers->database()->store(), m_user->UserName)) {
        dialogs().messageBox(MessageKind::Information, Catalog::format(40604, m_user->UserName), MbOk);
        return;
    }
    const QString oldPassword = m_user->Password;
    const QString newPassword = askNewPassword(oldPassword);
    if (newPassword.isEmpty())
        return;
    if (!m_tblUsers->isOpen() || !m_tblUsers->findKey({m_user->UserName}))
        return; // no login yet, or the account is gone: nothing to change
    if (!storeNewPassword(newPassword)) {
        dialogs().messageBox(MessageKind::Information, Catalog::text(40005), MbOk);
        return;
    }
    recordEvent(AuditTrail::Kind::PasswordChanged, QString(), m_user->UserName);
    dialogs().messageBox(MessageKind::Information, Catalog::text(40004), MbOk);
    m_user->Password = newPassword;
}

// Shows TMudaPwd until the user cancels (result: empty) or gives a new
// password that is neither the current one nor in the user's history.
QString TOstrel::askNewPassword(const QString &oldPassword)
{
    MudaPwdScope scope;
    TMudaPwd &dialog = *scope.dialog;
    dialog.CurrentPassword = m_user->Password;
    dialog.UserName = m_user->UserName;
    dialog.RealName = m_user->RealName;
    // The policy as the store holds it now, for this user's profile; the
    // dialog refuses what it does not accept and stays open.
    if (m_tblUsers->isOpen())
        dialog.Rules = PasswordRules::ForProfile(m_tblUsers->database()->store(), m_user->ProfileId);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QString candidate = dialog.Password1->text();
        try {
            Scrambler::ToAnsi(candidate);
        } catch (const Exception &error) {
            // A character the store cannot keep: refused, never replaced.
            dialogs().messageBox(MessageKind::Warning, error.message(), MbOk);
            dialog.Password1->setFocus(Qt::OtherFocusReason);
            continue;
        }
        if (candidate != oldPassword && !inHistory(candidate))
            return candidate;
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40111), MbOk);
        dialog.Password1->clear();
        dialog.Password2->clear();
        dialog.Password1->setFocus(Qt::OtherFocusReason);
    }
}

// Whether candidate is one of the logged-in user's earlier passwords: it is
// verified against each hash the history keeps for the account.
bool TOstrel::inHistory(const QString &candidate)
{
    if (!m_tblUsers->isOpen() || !m_tblUsers->findKey({m_user->UserName}))
        return false;
    if (!m_tblHistory->isOpen())
        return false;
    return PasswordVault::InHistory(m_tblUsers->database()->store(), m_user->UserId, candidate);
}

// Stores the new password in the users row and moves the replaced one's
// reference (its hash stays where it is) into the history, as one unit:
// both or neither. Returns false, with
// nothing stored and nothing thrown, whatever fails: a store another writer
// holds or that cannot be written fails as soon as the transaction begins,
// so that step is guarded too.
bool TOstrel::storeNewPassword(const QString &newPassword)
{
    const QDate today = SecurityClock::today();
    odb::Database *database = m_tblUsers->database();
    AuditTrail::Quiet quiet; // recorded as a password change, not a user change
    try {
        // Hashed before the transaction takes the write lock.
        const PasswordVault::Prepared prepared = PasswordVault::Prepare(database->store(), newPassword);
        database->startTransaction();
        const QString oldReference = m_tblUsers->fieldByName(QStringLiteral("USER_PWD"))->asString();
        m_tblUsers->edit();
        m_tblUsers->fieldByName(QStringLiteral("USER_PWD"))
            ->setAsString(PasswordVault::Keep(database->store(), m_user->UserId, prepared));
        m_tblUsers->fieldByName(QStringLiteral("LAST_PWD_CHANGE"))->setAsDate(today);
        m_tblUsers->post();
        // The password is the user's own now: no change is pending any more.
        ForcedPasswordChange::Clear(database->store(), m_user->UserId);
        if (!oldReference.isEmpty() && !m_tblHistory->findKey({m_user->UserId, oldReference})) {
            m_tblHistory->append();
            m_tblHistory->fieldByName(QStringLiteral("USER_ID"))->setAsInteger(m_user->UserId);
            m_tblHistory->fieldByName(QStringLiteral("USER_PWD"))->setAsString(oldReference);
            m_tblHistory->fieldByName(QStringLiteral("CHANGE_DATE"))->setAsDate(today);
            m_tblHistory->post();
        }
        database->commit();
    } catch (...) {
        try {
            if (database->inTransaction())
                database->rollback();
        } catch (...) {
        }
        discardPending(m_tblHistory);
        discardPending(m_tblUsers);
        return false;
    }
    return true;
}

bool TOstrel::ForcaMudancaSenha()
{
    const QString remembered = m_user->Password;
    const bool marked =
        ForcedPasswordChange::IsRequired(m_tblUsers->database()->store(), m_user->UserId);
    recordEvent(AuditTrail::Kind::PasswordChangeForced,
        marked ? QStringLiteral("password chosen by an administrator") : QString(),
        m_user->UserName);
    dialogs().messageBox(MessageKind::Warning, Catalog::text(40109), MbOk);
    for (;;) {
        ChangeUserPassword();
        if (m_user->Password != remembered)
            return true;
        const MessageButton answer =
            dialogs().messageBox(MessageKind::Warning, Catalog::text(40110), MbYes | MbNo);
        if (answer == MbNo)
            return false;
    }
}
