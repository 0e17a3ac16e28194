/*
 * Builds a dialog whose bound controls edit the current row of the data module's profiles source,
 * and checks the description before closing with OK. The constructor creates and lays out the
 * controls with placeholder texts; the first show runs FormActivate, which puts in the catalog's
 * texts and refits the frame. Key presses seen by eventFilter go to FormKeyDown before normal
 * handling. The dialog itself neither stores nor cancels the row, and Users must exist before it
 * is constructed.
 */
#include "admin/newprofile.h"

#include "admin/dialogkeys.h"
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbradiogroup.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The smallest client area; the layout widens it for longer texts.
constexpr int kWidth = 306;
constexpr int kHeight = 195;

// The parent owns the widget made here; the labels' object names also serve as their first texts.
template <typename W>
W *place(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Ties a control to one field of the profiles row and returns it, so the call can wrap place.
template <typename W>
W *bind(W *control, const char *field)
{
    control->setDataSource(Users->dsProfiles);
    control->setDataField(QLatin1String(field));
    return control;
}

} // namespace

TNewProfile::TNewProfile(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewProfile"));
    DialogKeys::setFixedFrame(this, kWidth, kHeight);

    lblPROF_DESCRIPTION = place<QLabel>(this, "lblPROF_DESCRIPTION");
    DBEdit5 = bind(place<DBEdit>(this, "DBEdit5"), "PROF_DESCRIPTION");
    cbxMUST_CHANGE_PWD = bind(place<DBCheckBox>(this, "cbxMUST_CHANGE_PWD"), "MUST_CHANGE_PWD");
    lblINTERVAL_CHANGE_PWD = place<QLabel>(this, "lblINTERVAL_CHANGE_PWD");
    DBEdit6 = bind(place<DBEdit>(this, "DBEdit6"), "INTERVAL_CHANGE_PWD");
    DBEdit6->setMaximumWidth(60);
    rgpHIDE_DISABLE_MENU = bind(place<DBRadioGroup>(this, "rgpHIDE_DISABLE_MENU"),
                                "HIDE_DISABLE_MENU");
    rgpHIDE_DISABLE_MENU->setColumns(2);
    rgpHIDE_DISABLE_MENU->setValues({QStringLiteral("1"), QStringLiteral("2")});
    // Placeholder items, so that button(0) and button(1) exist for the tab order below.
    rgpHIDE_DISABLE_MENU->setItems({QStringLiteral("Item1"), QStringLiteral("Item2")});
    // Made without bind, unlike the controls above: ticking either of these two boxes changes
    // nothing in the row.
    cbxREQUIRE_MFA = place<QCheckBox>(this, "cbxREQUIRE_MFA");
    cbxADMINISTERS = place<QCheckBox>(this, "cbxADMINISTERS");
    OKBtn = place<QPushButton>(this, "OKBtn");
    CancelBtn = place<QPushButton>(this, "CancelBtn");

    // Laid out, not placed: the catalog's longer texts widen the dialog
    // instead of being cut.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(lblPROF_DESCRIPTION, 0, 0, 1, 2);
    grid->addWidget(DBEdit5, 1, 0, 1, 2);
    // Spans rows 2 and 3 and sits at the bottom, level with the interval edit in row 3 rather than
    // with its label in row 2.
    grid->addWidget(cbxMUST_CHANGE_PWD, 2, 0, 2, 1, Qt::AlignBottom);
    grid->addWidget(lblINTERVAL_CHANGE_PWD, 2, 1);
    grid->addWidget(DBEdit6, 3, 1, Qt::AlignLeft);
    grid->addWidget(rgpHIDE_DISABLE_MENU, 4, 0, 1, 2);
    grid->addWidget(cbxREQUIRE_MFA, 5, 0, 1, 2);
    grid->addWidget(cbxADMINISTERS, 6, 0, 1, 2);
    // The empty row 7 takes the spare height, which keeps the buttons in row 8 at the bottom.
    grid->setRowStretch(7, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 8, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    lblPROF_DESCRIPTION->setText(lblPROF_DESCRIPTION->objectName());
    lblINTERVAL_CHANGE_PWD->setText(lblINTERVAL_CHANGE_PWD->objectName());
    lblPROF_DESCRIPTION->setBuddy(DBEdit5);
    lblINTERVAL_CHANGE_PWD->setBuddy(DBEdit6);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);

    setTabOrder(DBEdit5, cbxMUST_CHANGE_PWD);
    setTabOrder(cbxMUST_CHANGE_PWD, DBEdit6);
    setTabOrder(DBEdit6, rgpHIDE_DISABLE_MENU->button(0));
    setTabOrder(rgpHIDE_DISABLE_MENU->button(0), rgpHIDE_DISABLE_MENU->button(1));
    setTabOrder(rgpHIDE_DISABLE_MENU->button(1), cbxREQUIRE_MFA);
    setTabOrder(cbxREQUIRE_MFA, cbxADMINISTERS);
    setTabOrder(cbxADMINISTERS, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(cbxMUST_CHANGE_PWD, &QCheckBox::clicked, this,
            [this] { guarded([this] { cbxMUST_CHANGE_PWDClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    DialogKeys::watchKeys(this);
    // Gives the interval edit its first state, since clicked is not emitted when code or data sets
    // the box.
    cbxMUST_CHANGE_PWDClick();
}

void TNewProfile::FormActivate()
{
    setWindowTitle(Catalog::text(40112));
    lblPROF_DESCRIPTION->setText(Catalog::text(40113));
    lblINTERVAL_CHANGE_PWD->setText(Catalog::text(40114));
    OKBtn->setText(Catalog::text(40115));
    CancelBtn->setText(Catalog::text(40116));
    cbxMUST_CHANGE_PWD->setText(Catalog::text(40117));
    rgpHIDE_DISABLE_MENU->setTitle(Catalog::text(40118));
    // Replacing the items keeps the stored values: item 1 stores 1, item 2
    // stores 2.
    rgpHIDE_DISABLE_MENU->setItems({Catalog::text(40119), Catalog::text(40120)});
    // Repeated after the items are replaced, as is watchKeys below, so that both apply to the
    // buttons the group has now.
    setTabOrder(DBEdit6, rgpHIDE_DISABLE_MENU->button(0));
    setTabOrder(rgpHIDE_DISABLE_MENU->button(0), rgpHIDE_DISABLE_MENU->button(1));
    setTabOrder(rgpHIDE_DISABLE_MENU->button(1), cbxREQUIRE_MFA);
    setTabOrder(cbxREQUIRE_MFA, cbxADMINISTERS);
    setTabOrder(cbxADMINISTERS, OKBtn);
    cbxREQUIRE_MFA->setText(Catalog::text(40464));
    cbxADMINISTERS->setText(Catalog::text(40823));
    DialogKeys::watchKeys(this);
    cbxMUST_CHANGE_PWDClick();
    // Comes after the texts are set, because the frame is fitted to the room they need.
    DialogKeys::fitFrame(this, kWidth, kHeight);
    DBEdit5->setFocus(Qt::OtherFocusReason);
}

bool TNewProfile::FormKeyDown(QKeyEvent *Key)
{
    return DialogKeys::enterMovesFocus(this, Key);
}

void TNewProfile::cbxMUST_CHANGE_PWDClick()
{
    DBEdit6->setEnabled(cbxMUST_CHANGE_PWD->isChecked());
}

void TNewProfile::OKBtnClick()
{
    // Throwing skips accept, and the guard around the click handler takes the exception, so the
    // dialog stays open for correction.
    if (DBEdit5->text().isEmpty())
        throw Exception(QStringLiteral("Falta descrição"));
    accept();
}

bool TNewProfile::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Stays false if FormKeyDown throws, so the key then goes on to normal handling.
        bool swallowed = false;
        guarded([&] { swallowed = FormKeyDown(static_cast<QKeyEvent *>(event)); });
        if (swallowed)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TNewProfile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    // Set before FormActivate runs, so neither a second show nor a failure during activation makes
    // it run again.
    m_activated = true;
    guarded([this] { FormActivate(); });
    // Centred at the size its texts gave it.
    DialogKeys::centre(this);
}
