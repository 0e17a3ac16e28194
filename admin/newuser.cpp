#include "admin/newuser.h"

#include "admin/dialogkeys.h"
#include "component/passwordmeter.h"
#include "component/passwordrules.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbdateedit.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dblookupcombobox.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/passwordstyle.h"
#include "platform/exception.h"
#include "store/dmOstrel.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// The smallest client area; the layout widens it for longer texts.
constexpr int kWidth = 359;
constexpr int kHeight = 191;

template <typename W>
W *place(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <typename W>
W *bind(W *control, const char *field)
{
    control->setDataSource(Users->dsUsers);
    control->setDataField(QLatin1String(field));
    return control;
}

// The policy for the profile the pending row has now; none when the data
// module's users table is not open (a dialog shown on its own).
PasswordRules rulesForRow()
{
    odb::Table *users = Users->tblUsers;
    if (!users->isOpen())
        return PasswordRules();
    return PasswordRules::ForProfile(
        users->database()->store(),
        users->fieldByName(QStringLiteral("PROFILE_ID"))->asInteger());
}

} // namespace

TNewUser::TNewUser(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewUser"));
    DialogKeys::setFixedFrame(this, kWidth, kHeight);
    lblUSER_NAME = place<QLabel>(this, "lblUSER_NAME");
    DBEdit1 = bind(place<DBEdit>(this, "DBEdit1"), "USER_NAME");
    lblREAL_NAME = place<QLabel>(this, "lblREAL_NAME");
    DBEdit2 = bind(place<DBEdit>(this, "DBEdit2"), "REAL_NAME");
    lblUSER_PWD = place<QLabel>(this, "lblUSER_PWD");
    DBEdit3 = bind(place<DBEdit>(this, "DBEdit3"), "USER_PWD");
    TPasswordStyle::apply(DBEdit3);
    btnGeneratePassword = place<QPushButton>(this, "btnGeneratePassword");
    PasswordMeter = new TPasswordMeter(this);
    PasswordMeter->setEvaluator([this](const QString &password) {
        return rulesForRow().check(password, DBEdit1->text(), DBEdit2->text());
    });
    lblPROFILE = place<QLabel>(this, "lblPROFILE");
    DBLookupComboBox1 = bind(place<DBLookupComboBox>(this, "DBLookupComboBox1"), "PROFILE");
    cbxUSER_EXPIRE = bind(place<DBCheckBox>(this, "cbxUSER_EXPIRE"), "USER_EXPIRE");
    cbxUSER_ACTIVE = bind(place<DBCheckBox>(this, "cbxUSER_ACTIVE"), "USER_ACTIVE");
    lblEXPIRATION_DATE = place<QLabel>(this, "lblEXPIRATION_DATE");
    DBDateTimePicker1 = place<DBDateEdit>(this, "DBDateTimePicker1");
    OKBtn = place<QPushButton>(this, "OKBtn");
    CancelBtn = place<QPushButton>(this, "CancelBtn");

    // Two columns laid out, not placed: the catalog's longer texts widen
    // the dialog instead of being cut.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(2);
    grid->addWidget(lblUSER_NAME, 0, 0);
    grid->addWidget(lblREAL_NAME, 0, 1);
    grid->addWidget(DBEdit1, 1, 0);
    grid->addWidget(DBEdit2, 1, 1);
    grid->addItem(new QSpacerItem(0, 6), 2, 0);
    grid->addWidget(lblUSER_PWD, 3, 0);
    grid->addWidget(lblPROFILE, 3, 1);
    auto *password = new QHBoxLayout;
    password->setSpacing(2);
    password->addWidget(DBEdit3, 1);
    password->addWidget(btnGeneratePassword);
    grid->addLayout(password, 4, 0);
    grid->addWidget(DBLookupComboBox1, 4, 1);
    grid->addWidget(PasswordMeter, 5, 0);
    grid->addWidget(cbxUSER_EXPIRE, 6, 0);
    grid->addWidget(lblEXPIRATION_DATE, 6, 1);
    grid->addWidget(cbxUSER_ACTIVE, 7, 0);
    grid->addWidget(DBDateTimePicker1, 7, 1);
    grid->setRowStretch(8, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 9, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Placeholders; the catalog texts arrive at activation.
    for (QLabel *label : {lblUSER_NAME, lblREAL_NAME, lblUSER_PWD, lblPROFILE, lblEXPIRATION_DATE})
        label->setText(label->objectName());
    lblUSER_NAME->setBuddy(DBEdit1);
    lblREAL_NAME->setBuddy(DBEdit2);
    lblUSER_PWD->setBuddy(DBEdit3);
    lblPROFILE->setBuddy(DBLookupComboBox1);
    lblEXPIRATION_DATE->setBuddy(DBDateTimePicker1);

    // Enter never presses a button; the Cancel button answers Escape
    // through the dialog's own reject.
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    btnGeneratePassword->setAutoDefault(false);

    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBLookupComboBox1);
    setTabOrder(DBLookupComboBox1, cbxUSER_EXPIRE);
    // The expiry date right after the box that switches it on, before the
    // buttons that end the dialog.
    setTabOrder(cbxUSER_EXPIRE, DBDateTimePicker1);
    setTabOrder(DBDateTimePicker1, cbxUSER_ACTIVE);
    setTabOrder(cbxUSER_ACTIVE, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    // Last, so that the fields keep their order.
    setTabOrder(CancelBtn, btnGeneratePassword);

    connect(cbxUSER_EXPIRE, &QCheckBox::clicked, this, [this] { guarded([this] { cbxUSER_EXPIREClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnGeneratePassword, &QPushButton::clicked, this,
            [this] { guarded([this] { btnGeneratePasswordClick(); }); });
    connect(DBEdit3, &QLineEdit::textChanged, PasswordMeter, &TPasswordMeter::showStrength);

    DialogKeys::watchKeys(this);
    cbxUSER_EXPIREClick();
    DBEdit1->setFocus();
}

void TNewUser::FormActivate()
{
    setWindowTitle(Catalog::text(40017));
    lblUSER_NAME->setText(Catalog::text(40018));
    lblREAL_NAME->setText(Catalog::text(40020));
    lblUSER_PWD->setText(Catalog::text(40019));
    lblPROFILE->setText(Catalog::text(40024));
    cbxUSER_EXPIRE->setText(Catalog::text(40025));
    cbxUSER_ACTIVE->setText(Catalog::text(40026));
    OKBtn->setText(Catalog::text(40021));
    CancelBtn->setText(Catalog::text(40022));
    lblEXPIRATION_DATE->setText(Catalog::text(40023));
    btnGeneratePassword->setText(Catalog::text(40427));
    btnGeneratePassword->setToolTip(Catalog::text(40428));
    PasswordMeter->showStrength(DBEdit3->text());
    DBDateTimePicker1->setDate(SecurityClock::today());
    cbxUSER_EXPIREClick();
    DialogKeys::fitFrame(this, kWidth, kHeight);
}

bool TNewUser::FormKeyDown(QKeyEvent *Key)
{
    return DialogKeys::enterMovesFocus(this, Key);
}

void TNewUser::NomeUsuarioExit(QWidget *next)
{
    if (next == CancelBtn)
        return;
    if (DBEdit1->text().isEmpty()) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40003), MbOk);
        DBEdit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    DBEdit3->setText(DBEdit1->text());
}

void TNewUser::DBEdit3Enter()
{
    if (DBEdit3->text().isEmpty())
        DBEdit3->setText(DBEdit1->text());
}

void TNewUser::cbxUSER_EXPIREClick()
{
    DBDateTimePicker1->setEnabled(cbxUSER_EXPIRE->isChecked());
}

void TNewUser::OKBtnClick()
{
    // The name's own check runs when the focus leaves it, which a press on
    // OK after clearing it need not do: OK checks it again.
    if (DBEdit1->text().isEmpty()) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40003), MbOk);
        DBEdit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (DBEdit3->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Missing password"));
    // A character the stored form cannot hold is refused here, while the
    // administrator can still correct it.
    Scrambler::ToAnsi(DBEdit3->text());
    const QString refusal = refusalOf(DBEdit3->text());
    if (!refusal.isEmpty()) {
        dialogs().messageBox(MessageKind::Warning, refusal, MbOk);
        DBEdit3->setFocus(Qt::OtherFocusReason);
        DBEdit3->selectAll();
        return;
    }
    // The chosen date goes into the row whether or not the user expires:
    // the expiry flag alone decides whether the date counts.
    Users->dsUsers->dataSet()->fieldByName(QStringLiteral("EXPIRATION_DATE"))
        ->setAsDate(DBDateTimePicker1->date());
    accept();
}

QString TNewUser::refusalOf(const QString &password) const
{
    return rulesForRow().refusalText(password, DBEdit1->text(), DBEdit2->text());
}

void TNewUser::btnGeneratePasswordClick()
{
    const QString generated = rulesForRow().generate(DBEdit1->text(), DBEdit2->text());
    if (generated.isEmpty()) {
        dialogs().messageBox(MessageKind::Error, Catalog::text(40432), MbOk);
        return;
    }
    DBEdit3->setText(generated);
    dialogs().messageBox(MessageKind::Information, Catalog::format(40429, generated), MbOk);
}

bool TNewUser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        bool swallowed = false;
        guarded([&] { swallowed = FormKeyDown(static_cast<QKeyEvent *>(event)); });
        if (swallowed)
            return true;
    } else if (event->type() == QEvent::FocusOut && watched == DBEdit1) {
        // Only a move to another control of this dialog leaves the field;
        // a message box or another window taking the focus does not.
        QWidget *next = QApplication::focusWidget();
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (next && next != DBEdit1 && isAncestorOf(next)
            && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guarded([&] { NomeUsuarioExit(next); });
    } else if (event->type() == QEvent::FocusIn && watched == DBEdit3) {
        guarded([this] { DBEdit3Enter(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TNewUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    guarded([this] { FormActivate(); });
    // Centred at the size its texts gave it.
    DialogKeys::centre(this);
    DBEdit1->setFocus(Qt::OtherFocusReason);
}
