/*
 * Shows whether the account in the users table's current row is enrolled for a second factor,
 * resets that enrolment on request, and stores the superuser's own requirement. A row move in the
 * data source leads to Refresh, which re-reads the store and sets the label and controls from it;
 * the click handlers write to the store, and the reset then refreshes. Nothing is read from the
 * store during construction, so the state text stays blank until the first Refresh.
 */
#include "admin/factorstatus.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/audittrail.h"
#include "store/secondfactor.h"
#include "store/secondfactorpolicy.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Compared exactly, case included, with the acting user's name; it also begins the audit text.
const QString Superuser = QStringLiteral("master");

} // namespace

TFactorStatus::TFactorStatus(odb::DataSource *source, odb::Store *store, QWidget *parent)
    : QFrame(parent), m_source(source), m_store(store)
{
    setObjectName(QStringLiteral("FactorStatus"));
    lblFactor = new QLabel(this);
    lblFactor->setObjectName(QStringLiteral("lblFactor"));
    FactorState = new QLabel(this);
    FactorState->setObjectName(QStringLiteral("FactorState"));
    cbxSuperuserFactor = new QCheckBox(this);
    cbxSuperuserFactor->setObjectName(QStringLiteral("cbxSuperuserFactor"));
    sbResetFactor = new QPushButton(this);
    sbResetFactor->setObjectName(QStringLiteral("sbResetFactor"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblFactor);
    layout->addWidget(FactorState);
    layout->addSpacing(12);
    layout->addWidget(cbxSuperuserFactor);
    layout->addStretch();
    layout->addWidget(sbResetFactor);
    SetCaptions();

    // clicked, unlike toggled, is not emitted by setChecked, so Refresh can set the box without
    // writing the setting back.
    connect(cbxSuperuserFactor, &QCheckBox::clicked, this, [this] { guarded([this] { cbxSuperuserFactorClick(); }); });
    connect(sbResetFactor, &QPushButton::clicked, this, [this] { guarded([this] { sbResetFactorClick(); }); });
    // A move to another row (field == nullptr) changes the account shown.
    connect(source, &odb::DataSource::dataChanged, this, [this](odb::Field *field) {
        if (!field)
            guarded([this] { Refresh(); });
    });
}

void TFactorStatus::SetCaptions()
{
    lblFactor->setText(Catalog::text(40465));
    sbResetFactor->setText(Catalog::text(40468));
    cbxSuperuserFactor->setText(Catalog::text(40478));
}

// Only a row at rest counts: during an edit or insert the table is not in Browse state and the
// result is false, as for a missing, closed or empty table. The outputs are then left untouched.
bool TFactorStatus::currentAccount(int *userId, QString *name) const
{
    odb::Table *users = m_source->dataSet();
    if (!users || !users->isOpen() || users->isEmpty() || users->state() != odb::Table::State::Browse)
        return false;
    *userId = users->fieldByName(QStringLiteral("USER_ID"))->asInteger();
    *name = users->fieldByName(QStringLiteral("USER_NAME"))->asString();
    return true;
}

void TFactorStatus::Refresh()
{
    cbxSuperuserFactor->setChecked(SecondFactorPolicy::Read(*m_store).superuser);
    cbxSuperuserFactor->setEnabled(AuditTrail::actor() == Superuser);
    int userId = 0;
    QString name;
    if (!currentAccount(&userId, &name)) {
        FactorState->clear();
        sbResetFactor->setEnabled(false);
            return;
    }
    const bool superuser = name == Superuser;
    cbxSuperuserFactor->setVisible(superuser);
    if (superuser)
        cbxSuperuserFactor->setChecked(SecondFactorPolicy::Read(*m_store).superuser);
    const bool enrolled = SecondFactor::IsEnrolled(*m_store, userId);
    FactorState->setText(Catalog::text(enrolled ? 40466 : 40467));
    // Only an enrolled account can be reset, so the Refresh after a reset turns the button off.
    sbResetFactor->setEnabled(enrolled);
}

// Written at once, with its audit event, in one transaction.
void TFactorStatus::cbxSuperuserFactorClick()
{
    if (AuditTrail::actor() != Superuser) { // the box is disabled for anyone else
        // Puts the box back to the stored value, undoing the click.
        Refresh();
        return;
    }
    const bool required = cbxSuperuserFactor->isChecked();
    m_store->write([&] {
        // The settings are read afresh and written back whole, so changing this one flag keeps the
        // others as stored.
        SecondFactorSettings settings = SecondFactorPolicy::Read(*m_store);
        settings.superuser = required;
        SecondFactorPolicy::Write(*m_store, settings);
        AuditTrail::Record(*m_store, AuditTrail::Kind::UserChanged,
            Superuser + (required ? QStringLiteral(": second factor required")
                                  : QStringLiteral(": second factor not required")));
    });
}

void TFactorStatus::sbResetFactorClick()
{
    int userId = 0;
    QString name;
    if (!currentAccount(&userId, &name))
        return;
    // The account was read before the question, so the one named in it is the one reset.
    if (dialogs().messageBox(MessageKind::Confirmation, Catalog::format(40469, name), MbYes | MbNo) != MbYes)
        return;
    SecondFactor::ResetAndRecord(*m_store, userId, name);
    dialogs().messageBox(MessageKind::Information, Catalog::format(40470, name), MbOk);
    Refresh();
}
