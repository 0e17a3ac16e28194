#ifndef OSTREL_COMPONENT_MUDAPWD_H
#define OSTREL_COMPONENT_MUDAPWD_H

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The password-change dialog: the old password once, the new one twice
// (at most 10 characters each, masked). OKBtn checks the new password and
// only then accepts; leaving SenhaAntiga checks the old password against
// CurrentPassword unless the focus goes to CancelBtn.
class TMudaPwd : public QDialog
{
    Q_OBJECT
public:
    explicit TMudaPwd(QWidget *parent = nullptr);

    // The password SenhaAntiga must match.
    QString CurrentPassword;

    QFrame *Panel1;
    QFrame *Panel3;
    QLabel *lblOldPassword;
    QLineEdit *SenhaAntiga;
    QLabel *lblNewPassword;
    QLineEdit *Password1;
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
