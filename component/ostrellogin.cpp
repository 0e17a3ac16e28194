// TOstrel: the login and the menu authorization that follows it.
#include "component/ostrel.h"

#include "component/accountrulesstep.h"
#include "component/credentialstep.h"
#include "component/directorystep.h"
#include "component/login.h"
#include "component/menuauthorization.h"
#include "component/menusnapshot.h"
#include "component/menustate.h"
#include "component/secondfactorstep.h"
#include "component/sessionstep.h"
#include "component/sessionwatch.h"
#include "component/userrights.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/writeerrors.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/scrambler.h"
#include "store/sessionregistry.h"
#include "store/siteauthenticator.h"
#include "store/tabledefs.h"
#include "texts/catalog.h"

#include <QLineEdit>

namespace {

const QString Superuser = QStringLiteral("master");

void warn(const QString &text)
{
    dialogs().messageBox(MessageKind::Warning, text, MbOk);
}

// Every entry of the engine's list, one a line: what support needs.
QString engineDetail(const odb::EDBEngineError &error)
{
    QStringList lines;
    for (const odb::EDBEngineError::Entry &entry : error.errors())
        lines << entry.message;
    return lines.join(QLatin1Char('\n'));
}

// Keeps uLogin pointing at the dialog only while it exists.
struct LoginDialogScope {
    std::unique_ptr<TLogin> dialog = std::make_unique<TLogin>();
    LoginDialogScope() { uLogin = dialog.get(); }
    ~LoginDialogScope() { uLogin = nullptr; }
};

} // namespace

// A store that cannot record the login refuses it: the catalog's words for
// what went wrong, the engine's own in the detail, and no exception for the
// host. Every write of the login is a transaction of its own, rolled back
// whole when it fails, so nothing is left half-written.
bool TOstrel::Login()
{
    requireRunMode("Login");
    OpenTables();
    try {
        return runLogin();
    } catch (const odb::EDBEngineError &error) {
        dialogs().showException(Exception(storeErrorText(error), engineDetail(error)));
        return false;
    }
}

QString TOstrel::storeErrorText(const odb::EDBEngineError &error) const
{
    const QString location = odb::Store::displayName(m_database->param(QStringLiteral("PATH")));
    switch (error.errorCode()) {
    case odb::ConnectionLost:
        return Catalog::format(40223, location);
    case odb::StoreReadOnly:
        return Catalog::format(40300, location);
    case odb::StoreFull:
        return Catalog::format(40301, location);
    case odb::StoreBusy:
        return Catalog::format(40302, location);
    default:
        return Catalog::format(40303, location);
    }
}

// The loop of attempts; each attempt runs the chain of steps (credentials,
// second factor, account rules) and a passed chain starts the session.
bool TOstrel::runLogin()
{
    // The attempt's credentials start from the last successful login.
    QString name = m_user->UserName;
    QString password = m_user->Password;
    // A refused attempt may have read its account into the user record
    // (the account rules refuse after the password passed): a failed login
    // leaves the record as it was, so that a session still open keeps its
    // own user and nobody else's rights ever reach the menu.
    const TUser before = *m_user;
    struct Restore {
        TOstrel *self;
        const TUser &before;
        bool keep = false;
        ~Restore()
        {
            self->m_inLoginSteps = false;
            if (!keep)
                *self->m_user = before;
        }
    } restore{this, before};
    bool succeeded = false;
    for (int attempt = 1; !succeeded && attempt < 4; ++attempt) {
        if (!askCredentials(name, password))
            return false;
        if (name.isEmpty() && password.isEmpty())
            return false; // an empty dialog counts as a cancellation
        m_inLoginSteps = true;
        const LoginVerdict verdict = checkAttempt(name, password);
        m_inLoginSteps = false;
        if (verdict == LoginVerdict::Refused)
            return false;
        succeeded = verdict == LoginVerdict::Passed;
    }
    if (!succeeded)
        return false;
    // A change of user ends the session it replaces in the new one's
    // transaction; until that commits, the old one stays open and watched.
    const int replaced = m_sessionWatch ? m_sessionWatch->sessionId() : 0;
    const int session = TSessionStep(m_database->store())
                            .start(*m_user, m_attempt, replaced, SessionRegistry::SwitchReason());
    m_sessionWatch.reset();
    startLiveSession(session);
    m_loggedIn = true;
    restore.keep = true;
    rememberName(m_user->UserName);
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

LoginVerdict TOstrel::checkAttempt(const QString &name, const QString &password)
{
    odb::Store &store = m_database->store();
    // Every attempt applies the site's settings as they are now.
    readSitePolicy();
    updateIdleLock();
    SiteAuthenticator passwords(store, *m_tblUsers);
    const TCredentialStep::Result credentials =
        TCredentialStep(store, passwords, EffectivePolicy().lockout()).check(name, password);
    TDirectoryStep directory(store, *m_dataModule);
    if (credentials.verdict != LoginVerdict::Passed) {
        // The same words whatever the reason, so the caller learns nothing;
        // a directory that failed is told as such, so people know to wait.
        if (!directory.tellProblem(passwords, name))
            warn(Catalog::text(credentials.known ? 40002 : 40003));
        return credentials.verdict;
    }
    const TUser before = *m_user;
    QString userName = name;
    if (passwords.usedDirectory()) {
        const LoginVerdict admitted = directory.admit(passwords, userName);
        if (admitted != LoginVerdict::Passed) {
            AccountState::Withdraw(store, passwords.accountName(name), credentials.attempt);
            return admitted;
        }
    }
    fillUser(userName, password);
    m_attempt = credentials.attempt;
    const LoginVerdict factor = m_secondFactor->check(*m_user);
    if (factor != LoginVerdict::Passed) {
        *m_user = before; // a password without its code logs nobody in
        return factor;    // counted as a failed login
    }
    TAccountRulesStep::Hooks hooks;
    hooks.locateProfile = [this](int id) { return locateProfile(id); };
    hooks.changePassword = [this] { return ForcaMudancaSenha(); };
    if (passwords.usedDirectory()) {
        // The directory keeps the password and its ageing; a change asked
        // for here is told, not made.
        hooks.locateProfile = [](int) { return false; };
        hooks.changePassword = [this] {
            warn(Catalog::format(40604, m_user->UserName));
            return true;
        };
    }
    const LoginVerdict rules = TAccountRulesStep(*m_tblUsers, *m_tblProfiles, hooks).check(*m_user);
    if (rules != LoginVerdict::Passed)
        AccountState::Withdraw(store, passwords.accountName(name), m_attempt); // the password was right
    return rules;
}

void TOstrel::SetSecondFactor(std::unique_ptr<TSecondFactor> factor)
{
    m_secondFactor->setFactor(std::move(factor));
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

void TOstrel::closeMenu()
{
    m_loggedIn = false;
    if (QMenuBar *menu = m_menu) {
        // From the host's flags, so that items the host added after loading
        // keep theirs for the next login (see MenuSnapshot::restore).
        TMenuState state(menu);
        MenuSnapshot::restore(state, menu, m_snapshotCount);
        state.disableAll();
        state.apply();
    }
    emit MenuClosed();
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
