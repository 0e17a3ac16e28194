#ifndef OSTREL_ADMIN_NEWPROFILE_H
#define OSTREL_ADMIN_NEWPROFILE_H

#include <QDialog>

class DBCheckBox;
class DBEdit;
class DBRadioGroup;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;

// The new-profile dialog. The caller starts a new row in the data module's
// profiles table, shows the dialog modally and stores the row after OK or
// abandons it otherwise; the bound controls fill that row through
// dsProfiles. Enter moves to the next control and never presses OK.
class TNewProfile : public QDialog
{
    Q_OBJECT
public:
    explicit TNewProfile(QWidget *parent = nullptr);

    // Title, captions and radio items from the catalog; focus to the
    // description.
    void FormActivate();
    // Returns true when the key was swallowed (Enter moves the focus on).
    bool FormKeyDown(QKeyEvent *Key);
    void cbxMUST_CHANGE_PWDClick();
    // Closes with OK unless the description is empty ("Falta descrição";
    // the dialog stays open). Blanks are a description.
    void OKBtnClick();

    QLabel *lblPROF_DESCRIPTION;
    DBEdit *DBEdit5;
    DBCheckBox *cbxMUST_CHANGE_PWD;
    QLabel *lblINTERVAL_CHANGE_PWD;
    DBEdit *DBEdit6;
    DBRadioGroup *rgpHIDE_DISABLE_MENU;
    // Whether the new profile requires a second factor; kept beside the
    // profile's row, so the caller stores it with the row.
    QCheckBox *cbxREQUIRE_MFA;
    // Whether the new profile's people administer users ("Administra
    // usuários"); kept beside the row like cbxREQUIRE_MFA.
    QCheckBox *cbxADMINISTERS;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_activated = false;
};

#endif
