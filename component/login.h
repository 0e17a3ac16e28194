#ifndef OSTREL_COMPONENT_LOGIN_H
#define OSTREL_COMPONENT_LOGIN_H

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog: a name and a password. Enter moves to the next
// control, and the focus arriving on OKBtn accepts the dialog, so typing
// name, Enter, password, Enter logs in without the mouse. Escape, the
// title-bar button and CancelBtn cancel.
class TLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TLogin(QWidget *parent = nullptr);

    // Fills Usuario with name and starts in Senha (the name remembered from
    // the last login on this workstation); an empty name changes nothing.
    void SetRememberedName(const QString &name);

    QFrame *Panel1;
    QFrame *Panel3;
    QLabel *lblUserName;
    QLineEdit *Usuario;
    QLabel *lblPassword;
    QLineEdit *Senha;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void setCaptions();
    void OKBtnEnter();

    bool m_activated = false;
    bool m_startInPassword = false;
};

// The login dialog while a login shows it; nullptr otherwise.
extern TLogin *uLogin;

#endif
