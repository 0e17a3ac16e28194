#ifndef OSTREL_COMPONENT_MUDAPWD_H
#define OSTREL_COMPONENT_MUDAPWD_H

#include "component/passwordrules.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TPasswordMeter;

// The password-change dialog: the old password once, the new one twice
// (at most as many characters as the password field holds, masked), with
// a strength meter under the new one. OKBtn checks the new password and
// only then accepts; leaving SenhaAntiga checks the old password against
// CurrentPassword unless the focus goes to CancelBtn.
class TMudaPwd : public QDialog
{
    Q_OBJECT
public:
    explicit TMudaPwd(QWidget *parent = nullptr);

    // The password SenhaAntiga must match.
    QString CurrentPassword;
    // The password policy the new password must meet, for the account
    // UserName with RealName; OKBtn refuses, with its reason, a password
    // it does not accept. None held: every password passes.
    PasswordRules Rules;
    QString UserName;
    QString RealName;

    QFrame *Panel1;
    QFrame *Panel3;
    QLabel *lblOldPassword;
    QLineEdit *SenhaAntiga;
    QLabel *lblNewPassword;
    QLineEdit *Password1;
    TPasswordMeter *PasswordMeter;
    QLabel *lblPasswordAgain;
    QLineEdit *Password2;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    // Handlers, public so that the password change and tests can drive them.
    void SenhaAntigaExit();
    void OKBtnClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void setCaptions();
    bool oldPasswordMatches();

    bool m_activatedOnce = false;
};

// The password-change dialog while a change shows it; nullptr otherwise.
extern TMudaPwd *uMudaPwd;

#endif
