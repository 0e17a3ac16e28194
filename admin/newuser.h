#ifndef OSTREL_ADMIN_NEWUSER_H
#define OSTREL_ADMIN_NEWUSER_H

#include <QDialog>

class DBCheckBox;
class DBDateEdit;
class DBEdit;
class DBLookupComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class TPasswordMeter;

// The new-user dialog. The caller starts a new row in the data module's
// users table, shows the dialog modally and stores the row after OK or
// abandons it otherwise; the dialog's bound controls fill that row through
// dsUsers and the dialog itself stores nothing.
//
// The user name is the default password: leaving the name field copies it
// into the password field, and entering an empty password field fills it.
// Enter moves to the next control and never presses OK.
class TNewUser : public QDialog
{
    Q_OBJECT
public:
    explicit TNewUser(QWidget *parent = nullptr);

    // Title and captions from the catalog, the picker on today's date.
    void FormActivate();
    // Sees every key before the focused control; returns true when the key
    // was swallowed (Enter moves the focus on, as Tab does).
    bool FormKeyDown(QKeyEvent *Key);
    // The focus left the user-name field for next (nullptr: unknown).
    void NomeUsuarioExit(QWidget *next);
    // The focus entered the password field.
    void DBEdit3Enter();
    void cbxUSER_EXPIREClick();
    // Checks the password, writes the picker's date into the row and closes
    // with OK; a blank password fails with "Missing password" and the dialog
    // stays open. A password the site's policy refuses (for the chosen
    // profile) is refused with its reason, selected, and the dialog stays
    // open.
    void OKBtnClick();
    // Puts a password the policy accepts into the password field and shows
    // it once, so the administrator can hand it over.
    void btnGeneratePasswordClick();

    QLabel *lblUSER_NAME;
    DBEdit *DBEdit1;
    QLabel *lblREAL_NAME;
    DBEdit *DBEdit2;
    QLabel *lblUSER_PWD;
    DBEdit *DBEdit3;
    QPushButton *btnGeneratePassword;
    TPasswordMeter *PasswordMeter;
    QLabel *lblPROFILE;
    DBLookupComboBox *DBLookupComboBox1;
    DBCheckBox *cbxUSER_EXPIRE;
    DBCheckBox *cbxUSER_ACTIVE;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QLabel *lblEXPIRATION_DATE;
    DBDateEdit *DBDateTimePicker1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString refusalOf(const QString &password) const;

    bool m_activated = false;
};

#endif
