#ifndef OSTREL_COMPONENT_CODEPROMPT_H
#define OSTREL_COMPONENT_CODEPROMPT_H

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The second step of a login: asks for the authenticator's code or a
// recovery code. Enter or OKBtn accepts; Escape or CancelBtn cancels (the
// login ends).
class TCodePrompt : public QDialog
{
    Q_OBJECT
public:
    explicit TCodePrompt(QWidget *parent = nullptr);

    // What was typed, blanks at either end removed.
    QString code() const;

    QLabel *lblCode;
    QLineEdit *Codigo;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setCaptions();
};

// The code prompt while a login shows it; nullptr otherwise.
extern TCodePrompt *uCodePrompt;

#endif
