#ifndef OSTREL_ADMIN_PASSWORDPOLICYPAGE_H
#define OSTREL_ADMIN_PASSWORDPOLICYPAGE_H

#include "store/passwordpolicy.h"

#include <QWidget>

class QCheckBox;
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadProfiles();
    void SaveProfileMinimums();

    odb::Store *m_store;
};

#endif
