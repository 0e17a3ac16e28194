#ifndef OSTREL_COMPONENT_RECOVERYCODESDIALOG_H
#define OSTREL_COMPONENT_RECOVERYCODESDIALOG_H

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Shows new recovery codes once, after an enrolment, with buttons to copy
// them to the clipboard or save them to a text file.
class TRecoveryCodes : public QDialog
{
    Q_OBJECT
public:
    explicit TRecoveryCodes(const QStringList &codes, QWidget *parent = nullptr);

    void CopyBtnClick();
    // Asks for a file name and saves there; a failure is said so.
    void SaveBtnClick();
    // Writes the codes to path, one a line; false when it cannot.
    bool SaveTo(const QString &path) const;

    QLabel *lblNotice;
    QPlainTextEdit *memCodes;
    QPushButton *CopyBtn;
    QPushButton *SaveBtn;
    QPushButton *CloseBtn;

private:
    void setCaptions();

    QStringList m_codes;
};

// The recovery-codes dialog while it is shown; nullptr otherwise.
extern TRecoveryCodes *uRecoveryCodes;

#endif
