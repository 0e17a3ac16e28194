#ifndef OSTREL_COMPONENT_OSTREL_H
#define OSTREL_COMPONENT_OSTREL_H

#include "component/loginstep.h"
#include "component/ostrelerror.h"
#include "component/user.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/sitepolicy.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class TIdleLock;
class TSecondFactor;
class TSecondFactorStep;
class TSessionWatch;
class TUserRights;
class TUsers;
namespace odb {
class Database;
class EDBEngineError;
class Table;
} // namespace odb

/// Dialog results as OnLogin sees them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

/// The host's own login handler: supplies UserName and Password (finding in
/// them what the previous attempt left) and accepts by setting ModalResult
/// to mrOk; any other result ends the login.
using TUserLoginEvent =
    std::function<void(QString &UserName, QString &Password, int &ModalResult)>;
Q_DECLARE_METATYPE(TUserLoginEvent)

/// The host's own second-factor handler: after a right password of an
/// account that must give a second factor, supplies Code (a one-time code
/// or a recovery code) for UserName and accepts by setting ModalResult to
/// mrOk; any other result ends the login.
using TSecondFactorEvent =
    std::function<void(const QString &UserName, QString &Code, int &ModalResult)>;
Q_DECLARE_METATYPE(TSecondFactorEvent)

/// The security component a host puts on its main window. It owns the
/// connection to the security store and the data module, records the state
/// of the host's menu bar when loading ends, logs users in, restricts the
/// menu bar for them, changes passwords and opens the administration window.
///
/// Modes: design tooling creates components in Design mode, where they keep
/// their properties and connection only; hosts get Run mode. One run-mode
/// component may exist per process (the data module, the package dialogs
/// and the menu snapshot are process-wide); a second one is refused with
/// EOstrelError and leaves the first untouched.
///
/// Loading: set the properties (in code or through TSettingsLoader, which
/// applies stored settings in declaration order) and then call
/// FinishLoading(), which runs Loaded().
///
/// Fail closed: until a login succeeds, and from the moment a session ends
/// for any reason (an administrator ended it; the account was deactivated,
/// expired, locked or deleted; the idle lock was cancelled or its password
/// refused three times), every item of the host's menu is disabled and
/// MenuClosed() is emitted. Only a successful login opens the menu again,
/// from the flags recorded at loading and the user's rights.
///
/// Administrators: UsersAdm() opens the administration window only for a
/// logged-in administrator: the superuser, or an active person whose profile
/// the site marks as administering ("Administra usuários" on the profiles
/// page; see store/administrators.h). A store upgraded from a release that
/// had no such mark is seeded once, at the first opening through the menu
/// item the host wires to UsersAdm (see component/administratorseed.h).
class TOstrel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool UseAppDir READ UseAppDir WRITE SetUseAppDir)
    Q_PROPERTY(bool AutoLogin READ AutoLogin WRITE SetAutoLogin)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString DatabaseDir READ DatabaseDir WRITE SetDatabaseDir)
    Q_PROPERTY(QString Password READ GetPassword WRITE SetPassword)
    Q_PROPERTY(QMenuBar *Menu READ Menu WRITE SetMenu)
    Q_PROPERTY(TUserLoginEvent OnLogin READ OnLogin WRITE SetOnLogin)
    // Account security (see ostrelsecurity.cpp). Every count is 0 or more;
    // a negative one is refused with EOstrelError.
    Q_PROPERTY(int LockoutThreshold READ LockoutThreshold WRITE SetLockoutThreshold)
    Q_PROPERTY(int LockoutWindowMinutes READ LockoutWindowMinutes WRITE SetLockoutWindowMinutes)
    Q_PROPERTY(int LockoutMinutes READ LockoutMinutes WRITE SetLockoutMinutes)
    Q_PROPERTY(int AuditRetentionDays READ AuditRetentionDays WRITE SetAuditRetentionDays)
    Q_PROPERTY(int ExpiryWarningDays READ ExpiryWarningDays WRITE SetExpiryWarningDays)
    Q_PROPERTY(bool RememberUserName READ RememberUserName WRITE SetRememberUserName)
    Q_PROPERTY(int IdleLockMinutes READ IdleLockMinutes WRITE SetIdleLockMinutes)
    // The host's handler of the second factor's code (beside OnLogin).
    Q_PROPERTY(TSecondFactorEvent OnSecondFactor READ OnSecondFactor WRITE SetOnSecondFactor)
    /// What an ended session does: the login dialog opens (false, the
    /// default) or the host's window closes (true).
    Q_PROPERTY(bool CloseOnSessionEnd READ CloseOnSessionEnd WRITE SetCloseOnSessionEnd)

public:
    /// Run: a host's component, which logs in and guards the menu. Design: a designer's, which keeps its properties and connection only.
    enum class Mode { Run, Design };

    /// owner must be a form: a top-level QWidget. Throws EOstrelError (and no
    /// component exists) when it is missing or not a form, or when a second
    /// run-mode component is asked for.
    explicit TOstrel(QObject *owner, Mode mode = Mode::Run);
    /// Never throws: errors while closing and freeing are discarded.
    ~TOstrel() override;

    /// Whether this is a design-mode component.
    bool isDesigning() const { return m_mode == Mode::Design; }

    // Properties, in declaration order.
    /// Whether DatabaseDir is relative to the executable's folder (read when DatabaseDir is written; a server URI takes no folder).
    bool UseAppDir() const { return m_useAppDir; }
    /// Sets UseAppDir; set it before DatabaseDir.
    void SetUseAppDir(bool value) { m_useAppDir = value; }
    /// Whether loading ends with a login (a failed one asks the application to quit; see terminationRequested()).
    bool AutoLogin() const { return m_autoLogin; }
    /// Sets AutoLogin.
    void SetAutoLogin(bool value) { m_autoLogin = value; }
    /// The name of the engine connection (an alias of the session) that reaches the store.
    QString DatabaseName() const { return m_databaseName; }
    /// Renames the connection; the previous alias goes.
    void SetDatabaseName(const QString &value);
    /// The security folder, or a postgresql:// URI naming a server store.
    QString DatabaseDir() const { return m_databaseDir; }
    /// Points the connection at value; in run mode the tables open again there.
    void SetDatabaseDir(const QString &value);
    /// The table password as set (kept scrambled in the component).
    QString GetPassword() const;
    /// Sets the table password and offers it to the engine's session; the previous one is withdrawn.
    void SetPassword(const QString &value);
    /// The host's menu bar that the component restricts.
    QMenuBar *Menu() const { return m_menu; }
    /// Sets the menu bar; every item of it needs an objectName (see the Getting started page).
    void SetMenu(QMenuBar *menu) { m_menu = menu; }
    /// The host's own login handler; empty: the component's login dialog.
    TUserLoginEvent OnLogin() const { return m_onLogin; }
    /// Sets the host's own login handler.
    void SetOnLogin(const TUserLoginEvent &handler) { m_onLogin = handler; }
    /// The host's own second-factor handler; empty: the code prompt dialog
    /// asks for the code.
    TSecondFactorEvent OnSecondFactor() const { return m_onSecondFactor; }
    /// Sets the host's own second-factor handler.
    void SetOnSecondFactor(const TSecondFactorEvent &handler) { m_onSecondFactor = handler; }

    /// The lockout and time settings below are the site's, kept in the
    /// store and read at every login (SitePolicy). A value set here, in code
    /// or in the host's settings file, counts only where it is stricter
    /// than the site's; a weaker one is ignored and said once in the log.
    /// The getters return the value set here (the default when none was).
    ///
    /// Lockout: LockoutThreshold failed logins of one name within
    /// LockoutWindowMinutes lock it for LockoutMinutes (defaults 5, 15, 15;
    /// a threshold of 0 turns locking off). The superuser is never locked;
    /// its failures are delayed progressively instead.
    int LockoutThreshold() const { return hostValue(SitePolicy::LockoutThreshold); }
    /// Sets LockoutThreshold; a negative value is refused with EOstrelError.
    void SetLockoutThreshold(int value);
    /// Minutes within which LockoutThreshold failures lock a name (default 15).
    int LockoutWindowMinutes() const { return hostValue(SitePolicy::LockoutWindowMinutes); }
    /// Sets LockoutWindowMinutes; a negative value is refused with EOstrelError.
    void SetLockoutWindowMinutes(int value);
    /// Minutes a locked name stays locked (default 15).
    int LockoutMinutes() const { return hostValue(SitePolicy::LockoutMinutes); }
    /// Sets LockoutMinutes; a negative value is refused with EOstrelError.
    void SetLockoutMinutes(int value);
    /// Days the audit trail keeps events (default 365; 0 keeps them all).
    int AuditRetentionDays() const { return hostValue(SitePolicy::AuditRetentionDays); }
    /// Sets AuditRetentionDays; a negative value is refused with EOstrelError.
    void SetAuditRetentionDays(int value);
    /// Days before a password change or an account's expiry that the login
    /// warns (default 7; 0: no warning).
    int ExpiryWarningDays() const { return hostValue(SitePolicy::ExpiryWarningDays); }
    /// Sets ExpiryWarningDays; a negative value is refused with EOstrelError.
    void SetExpiryWarningDays(int value);
    /// Whether the login dialog offers the last name that logged in on this
    /// workstation (kept in the host application's QSettings; default true).
    bool RememberUserName() const { return m_rememberUserName; }
    /// Sets RememberUserName.
    void SetRememberUserName(bool value) { m_rememberUserName = value; }
    /// Minutes without keyboard or mouse input after which the host's
    /// windows are locked until a password is given (default 0: never).
    int IdleLockMinutes() const { return hostValue(SitePolicy::IdleLockMinutes); }
    /// Sets IdleLockMinutes; a negative value is refused with EOstrelError.
    void SetIdleLockMinutes(int value);
    /// The settings this workstation applies now: the site's as read at
    /// the last login, with the stricter values set here.
    SitePolicy EffectivePolicy() const;
    /// The idle lock's watcher (nullptr while IdleLockMinutes is 0 or the
    /// component is not loaded in run mode); tests drive it with the clock.
    TIdleLock *idleLock() const { return m_idleLock.get(); }

    /// What an ended session does: false (the default) opens the login
    /// dialog, true closes the host's window.
    bool CloseOnSessionEnd() const { return m_closeOnSessionEnd; }
    /// Sets CloseOnSessionEnd.
    void SetCloseOnSessionEnd(bool value) { m_closeOnSessionEnd = value; }
    /// The live session's watch (nullptr while nobody is logged in); tests
    /// drive it instead of waiting for its timers.
    TSessionWatch *sessionWatch() const { return m_sessionWatch.get(); }

    /// Ends loading: runs Loaded() once; later calls do nothing.
    void FinishLoading();
    /// Whether loading has ended.
    bool isLoaded() const { return m_loaded; }

    /// The logged-in user; nullptr until loading has ended in run mode.
    const TUser *User() const { return m_user.get(); }

    /// Logs a user in and restricts the menu for that user. True on success.
    /// A failed or cancelled login changes nothing: a session that was open
    /// stays open for its user, and a closed menu stays closed.
    /// REQUIRES: loading has ended.
    bool Login();
    /// Whether a login succeeded and its session has not ended since.
    bool isLoggedIn() const { return m_loggedIn; }
    /// Installs the second factor logins ask for after the password
    /// (nullptr: none, the default).
    void SetSecondFactor(std::unique_ptr<TSecondFactor> factor);
    /// Lets the logged-in user change his or her password. With nobody
    /// logged in it only says so (40821) and changes nothing.
    void ChangeUserPassword();
    /// Opens the administration window modally, for a logged-in
    /// administrator only. Anyone else, and nobody logged in, is told so in
    /// the catalog's words (40820, 40821) and nothing opens. Connect the
    /// host's menu item to it directly (connect(action, &QAction::triggered,
    /// ostrel, &TOstrel::UsersAdm), or a functor with the component as its
    /// context) so that the first opening of an upgraded store knows the
    /// item whose rights name its first administering profiles.
    void UsersAdm();

    /// Set when a failed automatic login asked the application to quit; a
    /// host's main() that loads the component before exec() checks it.
    bool terminationRequested() const { return m_terminationRequested; }
    /// Entries of the menu snapshot this component recorded.
    int snapshotCount() const { return m_snapshotCount; }
    /// The connection's name and "PATH=" parameter, for tools and tests.
    odb::Database *connection() const { return m_database.get(); }

    /// Used by the login, the password change and their tests.
    void OpenTables();
    /// Closes the tables OpenTables() opened.
    void CloseTables();
    /// Whether the logged-in user's own right grants the item named MenuName; an unnamed or unregistered item is never granted.
    bool AccessToMenu(const QString &MenuName);
    /// Whether refused items are hidden rather than disabled for the logged-in user (the profile decides).
    bool HideMenu(const QString &MenuName);
    /// The name of the profile ProfileId, or the catalog's text for a missing profile.
    QString GetProfileName(int ProfileId);
    /// The forced password change: warns, then asks for a new password until one is stored or the user gives up. True when the password changed.
    bool ForcaMudancaSenha();

Q_SIGNALS:
    /// The session is about to end (an administrator ended it, the account
    /// was deactivated, expired, locked or deleted, or the idle lock was not
    /// lifted with the password): message says why, in the catalog's words.
    /// The host may save its work now; the menu is already closed
    /// (MenuClosed() came just before).
    void SessionEnding(const QString &message);
    /// Every item of the host's menu has just been disabled because nobody
    /// is logged in: when loading ends (before the first login) and whenever
    /// a session ends. The host may close or show its own state; a
    /// successful login opens the menu again as the user's rights allow. A
    /// login cancelled meanwhile leaves the menu closed and emits nothing.
    void MenuClosed();

protected:
    /// Checks Menu and Password, records the menu snapshot, creates the user
    /// record, closes the menu (MenuClosed()) and, with AutoLogin, logs in.
    virtual void Loaded();

private:
    void DoAutoLogin();
    /// Asks the application to quit, as a failed automatic login does.
    void requestTermination();
    /// Disables every item of the menu (nobody is logged in) and emits
    /// MenuClosed().
    void closeMenu();
    /// Seeds an upgraded store's administering profiles from item (the menu
    /// item that invoked UsersAdm, if any).
    void seedAdministrators(const QAction *item);
    void requireRunMode(const char *operation) const;
    QString openErrorText() const;
    bool runLogin();
    QString storeErrorText(const odb::EDBEngineError &error) const;
    bool askCredentials(QString &name, QString &password);
    /// One attempt through the chain's steps before the session.
    LoginVerdict checkAttempt(const QString &name, const QString &password);
    void fillUser(const QString &name, const QString &password);
    bool locateProfile(int id);
    void authorizeMenu();
    bool inHistory(const QString &candidate);
    /// Account security (ostrelsecurity.cpp).
    void ensureSecurityTables();
    void recordEvent(AuditTrail::Kind kind, const QString &detail, const QString &userName = QString());
    void warnBeforeExpiry();
    QString rememberedName() const;
    void rememberName(const QString &name) const;
    void updateIdleLock();
    int hostValue(SitePolicy::Setting setting) const;
    void setHostValue(SitePolicy::Setting setting, int value);
    /// Reads the site's settings from the store (every login, the idle
    /// lock's password, the administration window).
    void readSitePolicy();
    // Live session (ostrelsession.cpp).
    void startLiveSession(int sessionId);
    void closeLiveSession(const QString &reason);
    void storeChanged();
    void endLiveSession(const QString &message);
    /// The idle lock was cancelled, or its password refused too often: the
    /// session ends as an administrator's end would.
    void endSessionByIdleLock();
    /// The password check of the idle lock: true when password is the
    /// current user's; a wrong one counts as a failed login.
    bool checkIdlePassword(const QString &password);
    friend class TIdleLock;
    bool storeNewPassword(const QString &newPassword);
    QString askNewPassword(const QString &oldPassword);

    const Mode m_mode;
    std::unique_ptr<TUser> m_user;
    QString m_databaseName;
    QString m_databaseDir;
    QString m_scrambledPassword;
    odb::Table *m_tblUsers = nullptr;
    odb::Table *m_tblProgs = nullptr;
    odb::Table *m_tblProfiles = nullptr;
    odb::Table *m_tblUAccess = nullptr;
    odb::Table *m_tblPAccess = nullptr;
    odb::Table *m_tblHistory = nullptr;
    std::unique_ptr<odb::Database> m_database;
    std::unique_ptr<TUsers> m_dataModule;
    std::unique_ptr<TUserRights> m_rights; ///< read once per authorization
    bool m_useAppDir = false;
    bool m_autoLogin = false;
    QPointer<QMenuBar> m_menu;
    TUserLoginEvent m_onLogin;
    TSecondFactorEvent m_onSecondFactor;
    int m_snapshotCount = 0;
    bool m_loaded = false;
    bool m_terminationRequested = false;
    bool m_ownsRunSlot = false;
    HostPolicy m_hostPolicy; // what the host's settings ask for
    SitePolicy m_sitePolicy; // the store's, as last read
    AccountState::Attempt m_attempt; // the attempt whose password passed
    std::unique_ptr<TSecondFactorStep> m_secondFactor;
    bool m_rememberUserName = true;
    std::unique_ptr<TIdleLock> m_idleLock;
    std::unique_ptr<TSessionWatch> m_sessionWatch;
    bool m_closeOnSessionEnd = false;
    bool m_endingSession = false;
    bool m_loggedIn = false;
    // Set while a login's own steps may change the password (the forced
    // change), before the login has succeeded.
    bool m_inLoginSteps = false;
};

#endif
