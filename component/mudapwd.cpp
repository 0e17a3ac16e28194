/*
 * Runs the password-change dialog: it builds the fields in code, steers the focus between them and
 * accepts only when the checks pass. An event filter on the five focusable controls turns Enter
 * into a move to the next one and notices when the old password field is left. That check is
 * queued and can send the focus back, while the OK handler repeats it along with the checks on the
 * new password. The caller sets the current password, the rules and the account names; the dialog
 * stores nothing itself.
 */
#include "component/mudapwd.h"

#include "component/passwordmeter.h"

#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/passwordstyle.h"
#include "store/tabledefs.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMudaPwd *uMudaPwd = nullptr;

namespace {

// What the password field holds: a longer password could not be stored,
// and a shorter limit would shut out accounts given a longer one.
constexpr int MaxPasswordLength = TableDefs::UserPasswordSize;

QLineEdit *passwordEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // QLineEdit cuts typed or pasted text at this length, so the handlers never see a longer
    // password.
    edit->setMaxLength(MaxPasswordLength);
    TPasswordStyle::apply(edit);
    return edit;
}

// The object name doubles as the first text, which setCaptions() replaces before the dialog is
// shown.
QLabel *label(const char *name, QWidget *parent)
{
    auto *lbl = new QLabel(QLatin1String(name), parent);
    lbl->setObjectName(QLatin1String(name));
    return lbl;
}

} // namespace

TMudaPwd::TMudaPwd(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MudaPwd"));
    setFont(QFont(QStringLiteral("Arial"), 8));
    // Taller than the bare fields by the strength meter's row.
    setFixedSize(236, 204);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameShape(QFrame::StyledPanel);

    lblOldPassword = label("lblOldPassword", Panel3);
    SenhaAntiga = passwordEdit("SenhaAntiga", Panel3);
    lblNewPassword = label("lblNewPassword", Panel3);
    Password1 = passwordEdit("Password1", Panel3);
    PasswordMeter = new TPasswordMeter(Panel3);
    // The lambda reads Rules, UserName and RealName at each evaluation, so the caller can set them
    // after construction and the meter still judges by the current values.
    PasswordMeter->setEvaluator(
        [this](const QString &password) { return Rules.check(password, UserName, RealName); });
    lblPasswordAgain = label("lblPasswordAgain", Panel3);
    Password2 = passwordEdit("Password2", Panel3);
    lblOldPassword->setBuddy(SenhaAntiga);
    lblNewPassword->setBuddy(Password1);
    lblPasswordAgain->setBuddy(Password2);
    OKBtn = new QPushButton(QStringLiteral("OKBtn"), Panel3);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("CancelBtn"), Panel3);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Push buttons in a QDialog are auto-default, which would let Enter in a field click one of
    // them. Here Enter only moves the focus.
    for (QPushButton *button : {OKBtn, CancelBtn}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);
    auto *panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(2, 2, 2, 2);
    panel1Layout->addWidget(Panel3);
    auto *fields = new QVBoxLayout(Panel3);
    fields->setContentsMargins(6, 4, 6, 4);
    fields->setSpacing(2);
    for (QWidget *w : {static_cast<QWidget *>(lblOldPassword), static_cast<QWidget *>(SenhaAntiga),
                       static_cast<QWidget *>(lblNewPassword), static_cast<QWidget *>(Password1),
                       static_cast<QWidget *>(PasswordMeter), static_cast<QWidget *>(lblPasswordAgain), static_cast<QWidget *>(Password2)})
        fields->addWidget(w);
    fields->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    fields->addLayout(buttons);

    // Enter follows this chain as well as Tab, because eventFilter() calls focusNextChild().
    setTabOrder(SenhaAntiga, Password1);
    setTabOrder(Password1, Password2);
    setTabOrder(Password2, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    for (QWidget *control : {static_cast<QWidget *>(SenhaAntiga), static_cast<QWidget *>(Password1),
                             static_cast<QWidget *>(Password2), static_cast<QWidget *>(OKBtn),
                             static_cast<QWidget *>(CancelBtn)})
        control->installEventFilter(this);

    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Password1, &QLineEdit::textChanged, PasswordMeter, &TPasswordMeter::showStrength);
    setCaptions();
    SenhaAntiga->setFocus();
}

bool TMudaPwd::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

bool TMudaPwd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // This holds on the buttons too: Enter on OKBtn moves on to CancelBtn and does not click,
        // so a button is pressed with the space bar or the mouse. Returning true keeps the key
        // from the control and from QDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == SenhaAntiga) {
        // Only a move to another control of this dialog counts as leaving
        // the field: not the window losing activation (a message box), and
        // not a move to CancelBtn, so the dialog can always be cancelled.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Qt has already switched the focus widget when it sends FocusOut, so this is the control
        // being entered, or null when none takes the focus.
        QWidget *next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next
            && next != CancelBtn && isAncestorOf(next)) {
            // Checked once the focus change has completed, because the check
            // may show a message and move the focus back.
            QMetaObject::invokeMethod(
                this, [this] { guarded([this] { SenhaAntigaExit(); }); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMudaPwd::FormActivate()
{
    // Read again at each activation, so the texts follow the catalog if it has changed since
    // construction.
    setCaptions();
    // Only the first activation places the cursor. A later one, such as the return from a message
    // box, must leave the focus where a handler put it.
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        SenhaAntiga->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TMudaPwd::setCaptions()
{
    setWindowTitle(Catalog::text(40101));
    lblOldPassword->setText(Catalog::text(40102));
    lblNewPassword->setText(Catalog::text(40103));
    lblPasswordAgain->setText(Catalog::text(40104));
    OKBtn->setText(Catalog::text(40105));
    CancelBtn->setText(Catalog::text(40106));
}

bool TMudaPwd::oldPasswordMatches()
{
    // The comparison is exact, including case and blanks; with an empty CurrentPassword only an
    // empty field matches.
    return SenhaAntiga->text() == CurrentPassword;
}

void TMudaPwd::SenhaAntigaExit()
{
    if (oldPasswordMatches())
        return;
    dialogs().messageBox(MessageKind::Warning, Catalog::text(40002), MbOk);
    SenhaAntiga->setFocus(Qt::OtherFocusReason);
}

// The checks run in a fixed order and the first failure ends the click with one message and the
// focus on the field to correct. With "abc" and an empty repeat, 40006 appears; with both empty
// the two are equal, so the next check reports 40002. Since the fields are known to be equal after
// the first check, the later ones look at Password1 alone.
void TMudaPwd::OKBtnClick()
{
    if (Password1->text() != Password2->text()) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40006), MbOk);
        Password1->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Password1->text().isEmpty()) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40002), MbOk);
        Password1->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The check on leaving SenhaAntiga has normally passed already; it is
    // repeated so that no path to OK accepts a wrong old password.
    if (!oldPasswordMatches()) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40002), MbOk);
        SenhaAntiga->setFocus(Qt::OtherFocusReason);
        return;
    }
    // An empty text means the rules accept the password; otherwise it is the reason shown to the
    // user.
    const QString refusal = Rules.refusalText(Password1->text(), UserName, RealName);
    if (!refusal.isEmpty()) {
        dialogs().messageBox(MessageKind::Warning, refusal, MbOk);
        Password1->setFocus(Qt::OtherFocusReason);
        // The refused password is selected so that typing replaces it.
        Password1->selectAll();
        return;
    }
    accept();
}
