/*
 * Collects a name and a password in a dialog driven by focus: the event filter turns Enter into a
 * step to the next control, and a FocusIn on OKBtn ends the dialog as accepted. The tab order set
 * in the constructor is therefore the login sequence itself. Nothing here checks what was typed;
 * it stays in Usuario and Senha. SetRememberedName belongs before the first activation, which
 * picks the starting field once.
 */
#include "component/login.h"

#include "platform/dialogs/passwordstyle.h"
#include "texts/catalog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLogin *uLogin = nullptr;

TLogin::TLogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Login"));
    setFont(QFont(QStringLiteral("Arial"), 8));
    setFixedSize(238, 138);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameShape(QFrame::StyledPanel);

    // The captions given to the labels and buttons here are placeholders that setCaptions
    // overwrites at the end of the constructor.
    lblUserName = new QLabel(QStringLiteral("lblUserName"), Panel3);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    Usuario = new QLineEdit(Panel3);
    Usuario->setObjectName(QStringLiteral("Usuario"));
    lblPassword = new QLabel(QStringLiteral("lblPassword"), Panel3);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    Senha = new QLineEdit(Panel3);
    Senha->setObjectName(QStringLiteral("Senha"));
    TPasswordStyle::apply(Senha);
    OKBtn = new QPushButton(QStringLiteral("OKBtn"), Panel3);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("CancelBtn"), Panel3);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    lblUserName->setBuddy(Usuario);
    lblPassword->setBuddy(Senha);

    // No default button: Enter belongs to the form (see eventFilter).
    for (QPushButton *button : {OKBtn, CancelBtn}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        // The buttons must take the focus by both Tab and click, because OKBtn accepts on focus.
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
    fields->addWidget(lblUserName);
    fields->addWidget(Usuario);
    fields->addWidget(lblPassword);
    fields->addWidget(Senha);
    fields->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    fields->addLayout(buttons);

    // focusNextChild follows this chain: Enter in Usuario goes to Senha, and Enter in Senha goes
    // to OKBtn, which accepts. A control placed between Senha and OKBtn would cost one more Enter.
    setTabOrder(Usuario, Senha);
    setTabOrder(Senha, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    for (QWidget *control : {static_cast<QWidget *>(Usuario), static_cast<QWidget *>(Senha),
                             static_cast<QWidget *>(OKBtn), static_cast<QWidget *>(CancelBtn)})
        control->installEventFilter(this);
    // The click still matters when OKBtn already has the focus, as no new FocusIn comes then.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setCaptions();
    Usuario->setFocus();
}

bool TLogin::event(QEvent *event)
{
    // Only the first activation: coming back from another window later must
    // not move the focus away from a half-typed password.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QDialog::event(event);
}

// The form sees keys before its controls: Enter moves to the next control.
bool TLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Returning true
        // swallows the key, so Enter on CancelBtn does not cancel but moves on to Usuario.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == OKBtn) {
        OKBtnEnter();
    }
    return QDialog::eventFilter(watched, event);
}

void TLogin::FormActivate()
{
    setCaptions();
    if (m_startInPassword) {
        Senha->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    // Without a remembered name, text already in the field is selected so that typing replaces it.
    Usuario->setFocus(Qt::ActiveWindowFocusReason);
    Usuario->selectAll();
}

void TLogin::SetRememberedName(const QString &name)
{
    if (name.isEmpty())
        return;
    Usuario->setText(name);
    // FormActivate reads this flag at the first activation; without it, the focus set below would
    // move back to Usuario.
    m_startInPassword = true;
    Senha->setFocus();
}

void TLogin::setCaptions()
{
    setWindowTitle(Catalog::text(40096));
    lblUserName->setText(Catalog::text(40097));
    OKBtn->setText(Catalog::text(40099));
    CancelBtn->setText(Catalog::text(40100));
    lblPassword->setText(Catalog::text(40098));
}

// However the focus arrives on OKBtn (Enter or Tab from Senha, Shift+Tab,
// a click), the dialog is accepted. Queued so that the focus change in
// progress completes before the dialog closes.
void TLogin::OKBtnEnter()
{
    setResult(QDialog::Accepted);
    // The call is bound to this, so it is dropped if the dialog is destroyed first; moving the
    // focus away before it runs does not withdraw it.
    QMetaObject::invokeMethod(this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}
