// TOstrel: the login and the menu authorization that follows it.
#include "component/ostrel.h"

#include "component/login.h"
#include "component/menuauthorization.h"
#include "component/menusnapshot.h"
#include "component/menustate.h"
#include "component/userrights.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/forcedpasswordchange.h"
#include "store/scrambler.h"
#include "store/tabledefs.h"
#include "texts/catalog.h"

#include <QLineEdit>

namespace {

const QString Superuser = QStringLiteral("master");

void warn(const QString &text)
{
    dialogs().messageBox(MessageKind::Warning, text, MbOk);
}

// Keeps uLogin pointing at the dialog only while it exists.
struct LoginDialogScope {
    std::unique_ptr<TLogin> dialog = std::make_unique<TLogin>();
    LoginDialogScope() { uLogin = dialog.get(); }
    ~LoginDialogScope() { uLogin = nullptr; }
};

} // namespace

bool TOstrel::Login()
{
    requireRunMode("Login");
    OpenTables();
    // The attempt's credentials start from the last successful login.
    QString name = m_user->UserName;
    QString password = m_user->Password;
    bool succeeded = false;
    for (int attempt = 1; !succeeded && attempt < 4; ++attempt) {
        if (!askCredentials(name, password))
            return false;
        if (name.isEmpty() && password.isEmpty())
            return false; // an empty dialog counts as a cancellation
        const int outcome = checkAttempt(name, password);
        if (outcome < 0)
            return false;
        succeeded = outcome > 0;
    }
    if (!succeeded)
        return false;
    recordLogin();
    warnBeforeExpiry();
    authorizeMenu();
    return true;
}

bool TOstrel::askCredentials(QString &name, QString &password)
{
    if (m_onLogin) {
        int modalResult = mrCancel;
        m_onLogin(name, password, modalResult);
        return modalResult == mrOk;
    }
    LoginDialogScope scope;
    scope.dialog->SetRememberedName(rememberedName());
    if (scope.dialog->exec() != QDialog::Accepted)
        return false;
    name = scope.dialog->Usuario->text();
    password = scope.dialog->Senha->text();
    return true;
}

// An unknown name, a wrong password and a locked account do the same work
// (a key lookup, an unscrambling, the lock check, the counted failure) and
// show the same words, so the caller learns nothing about which it was.
int TOstrel::checkAttempt(const QString &name, const QString &password)
{
    // An unknown name does the work of a known one, so that the time an
    // attempt takes does not tell whether the account exists: the
    // superuser's row (always there) is read in its place and the typed
    // password compared with it, the result thrown away.
    const bool found = m_tblUsers->findKey({name});
    if (!found)
        m_tblUsers->findKey({Superuser});
    const QString stored = m_tblUsers->fieldByName(QStringLiteral("USER_PWD"))->asString();
    const bool matches = Scrambler::Matches(stored, password) && found;
    const bool locked = attemptLocked(name);
    if (!found || !matches || locked) {
        recordFailedAttempt(name, !found ? QStringLiteral("unknown name")
                                  : locked ? QStringLiteral("locked")
                                           : QStringLiteral("wrong password"));
        warn(Catalog::text(found ? 40002 : 40003));
        return 0;
    }
    const TUser before = *m_user;
    fillUser(name, password);
    const int factor = checkSecondFactor();
    if (factor <= 0) {
        *m_user = before; // a password without its code logs nobody in
        return factor;
    }
    if (m_user->UserName == Superuser)
        return 1;
    if (!m_user->UserActive) {
        recordEvent(AuditTrail::Kind::LoginFailed, QStringLiteral("inactive"), name);
        warn(Catalog::format(40108, m_user->UserName));
        return -1;
    }
    const QDate today = QDate::currentDate();
    const QDate expires = m_user->ExpirationDate;
    if (m_user->UserExpire && (!expires.isValid() || today >= expires)) {
        deactivateCurrentUser();
        recordEvent(AuditTrail::Kind::LoginFailed, QStringLiteral("expired"), name);
        warn(Catalog::format(40108, m_user->UserName));
        return -1;
    }
    if (passwordChangeDue() && !ForcaMudancaSenha())
        return -1;
    return 1;
}

void TOstrel::fillUser(const QString &name, const QString &password)
{
    auto field = [this](const char *fieldName) {
        return m_tblUsers->fieldByName(QLatin1String(fieldName));
    };
    TUser &user = *m_user;
    user.UserName = name;
    user.Password = password;
    user.UserId = field("USER_ID")->asInteger();
    user.RealName = field("REAL_NAME")->asString();
    user.LastPwdChange = field("LAST_PWD_CHANGE")->asDate();
    user.ExpirationDate = field("EXPIRATION_DATE")->asDate();
    user.UserExpire = field("USER_EXPIRE")->asBoolean();
    user.UserActive = field("USER_ACTIVE")->asBoolean();
    user.ProfileId = field("PROFILE_ID")->asInteger();
    user.ProfileName = GetProfileName(user.ProfileId);
}

// The users table is on the account's row (found by the attempt).
void TOstrel::deactivateCurrentUser()
{
    AuditTrail::Quiet quiet; // recorded as the login's failure
    m_tblUsers->edit();
    try {
        m_tblUsers->fieldByName(QStringLiteral("USER_ACTIVE"))->setAsBoolean(false);
        m_tblUsers->post();
    } catch (...) {
        // Leave no pending edit behind; the engine's error goes on.
        if (m_tblUsers->state() != odb::Table::State::Browse)
            m_tblUsers->cancel();
        throw;
    }
    m_user->UserActive = false;
}

// Due at once for an account marked to change the password someone else
// chose for it, whatever its profile. Otherwise due on the day the
// profile's interval since the last change is reached; an empty last
// change is the earliest date, so the change is due at once.
bool TOstrel::passwordChangeDue()
{
    if (ForcedPasswordChange::IsRequired(m_tblUsers->database()->store(), m_user->UserId))
        return true;
    if (!locateProfile(m_user->ProfileId))
        return false;
    if (!m_tblProfiles->fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->asBoolean())
        return false;
    const int interval = m_tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->asInteger();
    const QDate last = m_user->LastPwdChange;
    return !last.isValid() || QDate::currentDate() >= last.addDays(interval);
}

bool TOstrel::AccessToMenu(const QString &MenuName)
{
    // An item without a name is never granted: a registry row with an empty
    // name would stand for every such item at once.
    if (MenuName.isEmpty() || !m_tblProgs->findKey({MenuName}))
        return false;
    const int menuId = m_tblProgs->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
    if (!m_tblUAccess->locate(QStringLiteral("MENU_ID;USER_ID"), {menuId, m_user->UserId}))
        return false;
    return m_tblUAccess->fieldByName(QStringLiteral("AUTHORIZED"))->asBoolean();
}

bool TOstrel::HideMenu(const QString &MenuName)
{
    Q_UNUSED(MenuName); // the profile alone decides
    if (!locateProfile(m_user->ProfileId))
        return false;
    return m_tblProfiles->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->asInteger() != 1;
}

// The profiles row of id. The login reads the same row up to three times
// (name, ageing, hiding); when the table already stands on it, it stays.
bool TOstrel::locateProfile(int id)
{
    odb::Table *profiles = m_tblProfiles;
    if (profiles->state() == odb::Table::State::Browse
        && !profiles->fieldByName(QStringLiteral("PROF_ID"))->isNull()
        && profiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger() == id)
        return true;
    return profiles->locate(QStringLiteral("PROF_ID"), {id});
}

QString TOstrel::GetProfileName(int ProfileId)
{
    if (!m_tblProfiles->locate(QStringLiteral("PROF_ID"), {ProfileId}))
        return Catalog::text(40107);
    return m_tblProfiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString();
}

void TOstrel::authorizeMenu()
{
    QMenuBar *menu = m_menu;
    if (!menu)
        return;
    // The three passes work on a copy of the flags; the menu receives only
    // the final ones.
    TMenuState state(menu);
    MenuSnapshot::restore(state, menu, m_snapshotCount);
    const bool superuser = m_user->UserName == Superuser;
    // The user's rights and the profile's choice are read once for the
    // whole pass; each answer equals AccessToMenu's and HideMenu's.
    m_rights->load(m_databaseName, m_user->UserId);
    int hide = -1; // not asked yet
    MenuAuthorization::authorize(
        state, menu, superuser, [this](const QString &name) { return m_rights->allowed(name); },
        [this, &hide](const QString &name) {
            if (hide < 0)
                hide = HideMenu(name) ? 1 : 0;
            return hide == 1;
        });
    MenuAuthorization::tidy(state, menu);
    state.apply();
}
