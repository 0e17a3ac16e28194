#ifndef OSTREL_ADMIN_PASSWORDPOLICYPAGE_H
#define OSTREL_ADMIN_PASSWORDPOLICYPAGE_H

#include "store/passwordpolicy.h"
#include "store/sitepolicy.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace odb {
class Store;
}

// The administration window's page "Política de senhas": the site's
// password policy and each profile's own minimum length, read from the
// store when the page is shown and written by its Save button.
//
// Below them, the group "Bloqueio e tempos do site" shows the site's lockout
// and time settings (SitePolicy) as stored when the page was shown, and
// its own button saves them; values out of range are refused as a whole,
// with the fields kept as typed.
class TPasswordPolicyPage : public QWidget
{
    Q_OBJECT
public:
    // store is the store of the data module's tables; not owned.
    explicit TPasswordPolicyPage(odb::Store *store, QWidget *parent = nullptr);

    // Loads the stored policy and the profiles into the controls.
    void Refresh();
    // The policy the controls describe.
    PasswordPolicy CurrentPolicy() const;
    // Stores the policy and the profiles' minimums, and says so (with the
    // number of accounts that must change their password, when any).
    // Site words beyond their field are refused with a message, storing
    // nothing.
    void sbSavePolicyClick();
    void SetCaptions();

    // Puts the stored site settings into the group's fields.
    void ShowSitePolicy();
    // The site settings as the group's fields hold them now.
    SitePolicy TypedSitePolicy() const;
    // Stores the typed site settings (an audit event per changed value), or
    // says why they cannot be stored and keeps them as typed.
    void sbSaveSitePolicyClick();

    QLabel *lblMinLength;
    QSpinBox *spnMinLength;
    QLabel *lblLongest;
    QLabel *lblMinClasses;
    QSpinBox *spnMinClasses;
    QLabel *lblMaxRepeat;
    QSpinBox *spnMaxRepeat;
    QCheckBox *cbxDictCheck;
    QCheckBox *cbxUserCheck;
    QCheckBox *cbxProfileMinimum;
    QCheckBox *cbxChangeWhenStricter;
    QLabel *lblSiteWords;
    QPlainTextEdit *edtSiteWords;
    QLabel *lblProfileMinimums;
    QTableWidget *gridProfileMinimums;
    QPushButton *sbSavePolicy;
    QGroupBox *grpSitePolicy;
    // The group's fields, in the order of SitePolicy::Setting, with their
    // labels; each is named after its TOstrel property (spnLockoutThreshold,
    // lblLockoutThreshold, ..., spnSuperuserDelaySeconds).
    QLabel *lblSiteSettings[SitePolicy::SettingCount];
    QSpinBox *spnSiteSettings[SitePolicy::SettingCount];
    QPushButton *sbSaveSitePolicy;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadProfiles();
    void SaveProfileMinimums();
    QGroupBox *buildSitePolicyGroup();

    odb::Store *m_store;
};

#endif
