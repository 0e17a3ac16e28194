#ifndef OSTREL_ADMIN_USERSADMINISTRATION_H
#define OSTREL_ADMIN_USERSADMINISTRATION_H

#include "store/accountstate.h"

#include <QDialog>
#include <QMetaObject>
#include <QStringList>
#include <QVector>
#include <memory>

class QCheckBox;
class QLabel;
class QFrame;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;

namespace odb {
class DataSource;
class Store;
class Field;
class Table;
}

class DBCheckBox;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DBLookupComboBox;
class DBNavigator;
class DBRadioGroup;
class TAccessTree;
class TAccountStatus;
class TAuditPage;
class TFactorStatus;
class TCommandKeys;
class TFocusTracker;
class TLampImages;
class TPasswordPolicyPage;
class TDirectoryPage;
class TSessionsPage;
class TRegistryProgress;
class TRightsExplainer;
class TUserRights;

// The modal administration window: users, profiles and the rights of each
// user and profile to every registered menu item of the host's menu.
//
// It works only on the tables, data sources and statements of the data module
// (`Users`); it owns none of its own. Each page lives in one file with its
// layout, wiring, captions and handlers: the users page in
// usersadministration_users.cpp, the profiles page in
// usersadministration_profiles.cpp, the access page in
// usersadministration_access.cpp; the registry synchronisation and the tree
// in usersadministration_registry.cpp.
//
// Page handlers named ...Enter/...Exit run when the keyboard focus of this
// window enters or leaves that page (focus moving to another window, such as a
// message box, is neither). ...Change handlers run when the administrator
// switches the page; code that switches a page itself uses ShowPage(), which
// raises no change handler.
class TUsersAdministration : public QDialog
{
    Q_OBJECT
public:
    explicit TUsersAdministration(QWidget *parent = nullptr);
    ~TUsersAdministration() override;

    // Synchronises the registry with menu, builds the access tree, shows the
    // window modally and returns when it has been closed. Engine errors of the
    // synchronisation propagate; the window is then not shown.
    // REQUIRES: the data module's tables are open; menu != nullptr.
    void Call(QMenuBar *menu);
    // Everything Call does before showing the window. Tests and benchmarks
    // use it to build the window without running a modal loop.
    void Prepare(QMenuBar *menu);

    // --- Window (activation, pages, enable-by-count refresh) -------------
    void FormActivate();
    void FormDeactivate();
    void FormCloseQuery(bool &CanClose);
    void PageControlChange();
    void sbExitClick();
    // The enable-by-count refresh of the users page and of the profiles page.
    void RefreshUsersPage();
    void RefreshProfilesPage();
    // Selects page in its page control without raising the change handler
    // (code-driven page switches, as opposed to the administrator's).
    static void ShowPage(QTabWidget *control, QWidget *page);

    // --- Users page ------------------------------------------------------
    void pcUsersChange();
    void tsUsersListEnter();
    void tsUsersDataEnter();
    void tsUsersDataExit();
    void cbxUSER_EXPIREClick();
    void sbNewUserClick();
    void sbChangeUserDataClick();
    void sbUserAccessClick();
    void sbDeleteUserClick();
    void btnChangePasswordClick();

    // --- Profiles page ---------------------------------------------------
    void tsProfilesDataEnter();
    void tsProfilesDataExit();
    void cbxMUST_CHANGE_PWDClick();
    void sbNewProfileClick();
    void sbChangeProfileDataClick();
    void sbProfileAccessClick();
    void sbDeleteProfileClick();

    // --- Access page -----------------------------------------------------
    void tsProgramsEnter();
    void tsProgramsExit();
    void pcProgramsChange();
    // The data-change handler of the users or profiles source: shows whose
    // rights the tree holds and loads them. field is not used.
    void DataChange(odb::DataSource *Sender, odb::Field *field = nullptr);
    // A press on the tree at pos (tree viewport coordinates); toggles the
    // selected node when pos lies on a node's image or text.
    void MenuItemsMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                            const QPoint &pos);
    // Toggles node as a press on it does, with the upward and downward
    // passes that keep parents and children consistent. Only the tree
    // changes.
    void ToggleNode(QTreeWidgetItem *node);
    void sbApplyClick();
    void sbRestoreClick();
    void sbRestoreProfileClick();
    // Whether the tree differs from the rights stored for the owner it
    // shows (toggles not applied yet). Apply and Restore are enabled only
    // then, and the title line says so.
    bool IsRightsModified() const;
    // Disconnects DataChange from both list sources (new user, new profile,
    // leaving the access page, closing).
    void DisconnectDataChange();
    // Which list source DataChange is connected to (nullptr: none).
    odb::DataSource *ConnectedSource() const;

    // --- Controls (objectName == member name) ----------------------------
    QTabWidget *PageControl;

    QWidget *tsUsers;
    QToolButton *sbNewUser;
    QToolButton *sbChangeUserData;
    QToolButton *sbUserAccess;
    QToolButton *sbDeleteUser;
    QTabWidget *pcUsers;
    QWidget *tsUsersList;
    DBGrid *DBGridUsers;
    QWidget *tsUsersData;
    QLabel *lblUSER_NAME;
    DBEdit *DBEdit1;
    QLabel *lblREAL_NAME;
    DBEdit *DBEdit2;
    QLabel *lblUSER_PWD;
    DBEdit *DBEdit3;
    QLabel *lblPROFILE;
    DBLookupComboBox *DBLookupComboBox1;
    DBCheckBox *cbxUSER_EXPIRE;
    QLabel *lblEXPIRATION_DATE;
    DBDateEdit *DBDateTimePicker1;
    QLabel *lblLAST_PWD_CHANGE;
    DBEdit *DBEdit4;
    DBCheckBox *cbxUSER_ACTIVE;
    QPushButton *btnChangePassword;
    DBNavigator *DBNavigator2;
    QFrame *Panel4;
    QLabel *PanelPwdHistory;
    DBNavigator *DBNavigator1;
    DBGrid *DBGridPwdHistory;

    QWidget *tsProfiles;
    QToolButton *sbNewProfile;
    QToolButton *sbChangeProfileData;
    QToolButton *sbProfileAccess;
    QToolButton *sbDeleteProfile;
    QTabWidget *pcProfiles;
    QWidget *tsProfilesList;
    DBGrid *DBGridProfiles;
    QWidget *tsProfilesData;
    QLabel *lblPROF_DESCRIPTION;
    DBEdit *DBEdit5;
    DBCheckBox *cbxMUST_CHANGE_PWD;
    QLabel *lblINTERVAL_CHANGE_PWD;
    DBEdit *DBEdit6;
    DBRadioGroup *rgpHIDE_DISABLE_MENU;
    DBNavigator *DBNavigator3;

    QWidget *tsPrograms;
    QToolButton *sbApply;
    QToolButton *sbRestore;
    QToolButton *sbRestoreProfile;
    QLabel *PanelAboveProgs;
    TAccessTree *MenuItems;
    // The lamps' legend under the tree: each mark with its name.
    QWidget *AccessLegend;
    QLabel *lblLegendAuthorized;
    QLabel *lblLegendNotAuthorized;
    QLabel *lblLegendNeutral;
    TLampImages *ImageList;
    QTabWidget *pcPrograms;
    QWidget *tsAccessUsers;
    DBGrid *DBGridAccessUsers;
    QWidget *tsAccessProfiles;
    DBGrid *DBGridAccessProfiles;
    // Effective rights of the shown user: reasons, marks and the PDF report.
    QToolButton *sbSaveRightsPdf;
    TRightsExplainer *RightsExplainer;

    // The user the window opens on, on every page that lists users (empty:
    // the first of the list). Set before Call.
    QString OpenedFor;

    // --- Account security (usersadministration_security.cpp) ------------
    // Set by the component before Call: events older than this many days
    // are removed when the window opens (0 keeps them all), and the policy
    // whose run-out failure rows go with them.
    int AuditRetentionDays = 365;
    LockoutPolicy Lockout;
    // The fourth page, "Auditoria", and the users page's account strip.
    TAuditPage *tsAudit = nullptr;
    TAccountStatus *AccountStatus = nullptr;

    // --- Second factor (usersadministration_factor.cpp) -----------------
    // The users page's second-factor strip, and the profiles page's "Exige
    // segundo fator", which takes effect when clicked (it is kept beside
    // the profile's row, not in it).
    TFactorStatus *FactorStatus = nullptr;
    QCheckBox *cbxREQUIRE_MFA = nullptr;
    void cbxREQUIRE_MFAClick();
    // Shows the current profile's requirement.
    void RefreshProfileFactor();
    // --- Administering profiles (usersadministration_profiles.cpp) -------
    // The profiles page's "Administra usuários": whether the people of the
    // current profile may open this window (see store/administrators.h).
    // Like "Exige segundo fator" it is kept beside the profile's row and
    // takes effect when clicked, with an audit event.
    QCheckBox *cbxADMINISTERS = nullptr;
    void cbxADMINISTERSClick();
    // Shows the current profile's mark.
    void RefreshProfileAdministering();
    // --- Password policy (usersadministration_policy.cpp) ----------------
    // The page "Política de senhas" and the users page's button that stores
    // a generated password for the current user.
    TPasswordPolicyPage *tsPasswordPolicy = nullptr;
    QPushButton *btnGeneratePassword = nullptr;
    void btnGeneratePasswordClick();
    // Why the policy refuses password for the current user (empty: accepted).
    QString ResetRefusal(const QString &password);

    // --- Directory login (usersadministration_directory.cpp) -------------
    TDirectoryPage *tsDirectory = nullptr;
    // On the users data page: where a directory user comes from.
    QLabel *lblDirectoryUser = nullptr;
    void ShowDirectoryOrigin();

    // --- Live sessions (usersadministration_sessions.cpp) -----------------
    TSessionsPage *tsSessions = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public:
    void done(int result) override;

private:
    void BuildUsersPage();
    void BuildProfilesPage();
    void BuildAccessPage();
    void WireUsersPage();
    void WireProfilesPage();
    void WireAccessPage();
    void WireFocusSteps();
    // Shortcuts and context menus for the commands (usersadministration_keys.cpp).
    void WireCommandKeys();
    // Names for assistive tools of the controls no label names (the same
    // file), after the captions.
    void SetAccessibleNames();
    void FitPageTabs();
    void HideEncodedTexts();
    void SetCaptions();
    void SetUsersCaptions();
    void SetProfilesCaptions();
    void SetAccessCaptions();
    void BuildSecurityParts();
    void SetSecurityCaptions();
    void BuildFactorParts(odb::Store *store);
    void SetFactorCaptions();
    void BuildPolicyParts();
    void SetPolicyCaptions();
    void BuildDirectoryParts();
    void SetDirectoryCaptions();
    void BuildSessionsParts();
    void SetSessionsCaptions();
    void PurgeAudit();

    QStringList RegistryNames();
    void RecordRegistryChange(const QStringList &before);

    // Registry synchronisation and tree (usersadministration_registry.cpp).
    void BuildTree(QMenuBar *menu, QStringList &kept);
    void WalkItems(const QList<QAction *> &actions, QTreeWidgetItem *parent,
                   QStringList &kept);
    void RegisterItem(const QString &name, const QString &caption);
    void PruneRegistry(const QStringList &kept);

    // Rights loading and applying (usersadministration_access.cpp).
    void LoadUserRights(int userId);
    void LoadProfileRights(int profileId);
    void LoadRights(odb::Table *rights, const QString &ownerField, int ownerId,
                    bool addMissing);
    void ClearRights();
    void ApplyRights(odb::Table *rights, const QString &ownerField, int ownerId);
    void ConnectDataChange(odb::DataSource *source);
    // The tree's states as the store holds them, taken after a load or an
    // apply; the title line and the buttons follow the difference.
    void KeepStoredRights();
    void ShowRightsState();
    // With unapplied toggles and another owner about to be shown: asks
    // whether to apply them to the owner the tree shows. Yes applies, No
    // drops them, Cancel keeps them; returns false on Cancel.
    bool SettleUnappliedRights();
    // The same question when the window closes; false keeps it open, on
    // the access page.
    bool SettleRightsBeforeClose();
    // Widens the owner lists' side of the access page so that their fitted
    // columns and the sub-page tabs show whole.
    void FitOwnerLists();
    // Progress of the registry synchronisation (usersadministration_registry.cpp).
    void StepProgress();

    // True while "Novo Usuário" runs: leaving the users data page then stores
    // nothing.
    bool FUsersDataExitSuspended = false;

private:
    bool m_active = false;
    QMetaObject::Connection m_dataChange;
    odb::DataSource *m_connectedSource = nullptr;
    // Whose rights the tree holds: the owner's table (nullptr: nobody),
    // identifier and name as the title line shows it.
    odb::Table *m_treeOwnerTable = nullptr;
    int m_treeOwnerId = 0;
    QString m_treeOwnerName;
    // The user's rights as the last load of a user read them (with the
    // login's reader), for the explanation of the same rows; null after a
    // profile's load.
    std::shared_ptr<const TUserRights> m_loadedUserRights;
    QVector<int> m_storedStates;
    TRegistryProgress *m_progress = nullptr;
    TFocusTracker *m_focus = nullptr;
    TCommandKeys *m_keys = nullptr;
};

// The one open administration window (set by the component while it is open).
extern TUsersAdministration *UsersAdministration;

#endif
