#ifndef OSTREL_COMPONENT_ENROLMENT_H
#define OSTREL_COMPONENT_ENROLMENT_H

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Enrolment of an authenticator: shows the key URI as a QR code and the
// secret as text in groups of four, and asks for one code to confirm that
// the app has it. OK with a code that check accepts closes the dialog; a
// code it refuses is said so and the dialog stays. Cancel gives up.
class TEnrolment : public QDialog
{
    Q_OBJECT
public:
    using CodeCheck = std::function<bool(const QString &code)>;

    TEnrolment(const QString &keyUri, const QString &groupedSecret, CodeCheck check,
        QWidget *parent = nullptr);

    void OKBtnClick();

    QLabel *lblInstructions;
    QLabel *imgQr;
    QLabel *lblKey;
    QLineEdit *edtKey;
    QLabel *lblCode;
    QLineEdit *Codigo;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setCaptions();

    CodeCheck m_check;
};

// The enrolment dialog while a login shows it; nullptr otherwise.
extern TEnrolment *uEnrolment;

#endif
