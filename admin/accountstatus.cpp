/*
 * Shows the last login and lock state of the account in the users table's current row, and lets
 * the administrator lift the lock. A row change signalled by the data source leads to Refresh,
 * which asks currentName for the account and the store for its two times. The unlock button takes
 * the same name, unlocks through the store and refreshes. Without a usable name the strip is blank
 * and the button disabled.
 */
#include "admin/accountstatus.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/accountstate.h"
#include "store/accountunlock.h"
#include "texts/catalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TAccountStatus::TAccountStatus(odb::DataSource *source, odb::Store *store, QWidget *parent)
    : QFrame(parent), m_source(source), m_store(store)
{
    setObjectName(QStringLiteral("AccountStatus"));
    lblLastLogin = new QLabel(this);
    lblLastLogin->setObjectName(QStringLiteral("lblLastLogin"));
    LastLogin = new QLabel(this);
    LastLogin->setObjectName(QStringLiteral("LastLogin"));
    lblLocked = new QLabel(this);
    lblLocked->setObjectName(QStringLiteral("lblLocked"));
    lblLocked->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold"));
    sbUnlockUser = new QPushButton(this);
    sbUnlockUser->setObjectName(QStringLiteral("sbUnlockUser"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblLastLogin);
    layout->addWidget(LastLogin);
    layout->addSpacing(12);
    layout->addWidget(lblLocked);
    layout->addStretch();
    layout->addWidget(sbUnlockUser);
    SetCaptions();

    // Exceptions must not leave a Qt slot, so both the click and the row change run through this
    // wrapper.
    auto guarded = [](auto fn) {
        return [fn] {
            try {
                fn();
            } catch (const std::exception &error) {
                dialogs().showException(error);
            }
        };
    };
    connect(sbUnlockUser, &QPushButton::clicked, this, guarded([this] { sbUnlockUserClick(); }));
    // A move to another row (field == nullptr) changes the account shown.
    connect(source, &odb::DataSource::dataChanged, this, [this, guarded](odb::Field *field) {
        if (!field)
            guarded([this] { Refresh(); })();
    });
}

// Sets the fixed texts only; the login and lock texts also come from the catalog but change only
// in Refresh.
void TAccountStatus::SetCaptions()
{
    lblLastLogin->setText(Catalog::text(40164) + QLatin1Char(':'));
    sbUnlockUser->setText(Catalog::text(40163));
}

// Empty unless the table is open, has rows and is in Browse state: during an edit or insert the
// field may hold a name not yet stored.
QString TAccountStatus::currentName() const
{
    odb::Table *users = m_source->dataSet();
    if (!users || !users->isOpen() || users->isEmpty()
        || users->state() != odb::Table::State::Browse)
        return QString();
    return users->fieldByName(QStringLiteral("USER_NAME"))->asString();
}

void TAccountStatus::Refresh()
{
    const QString name = currentName();
    if (name.isEmpty()) {
        LastLogin->clear();
        lblLocked->clear();
        sbUnlockUser->setEnabled(false);
        return;
    }
    const QDateTime last = AccountState::LastLogin(*m_store, name);
    LastLogin->setText(last.isValid()
            ? last.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"))
            : Catalog::text(40198));
    const QDateTime until = AccountState::LockedUntil(*m_store, name);
    // A valid time means locked: a lock until 14:30 local time adds " (14:30)" to the text and
    // enables the button; an invalid one clears both.
    lblLocked->setText(until.isValid()
            ? Catalog::text(40165) + QStringLiteral(" (") + until.toLocalTime().toString(QStringLiteral("hh:mm")) + QLatin1Char(')')
            : QString());
    sbUnlockUser->setEnabled(until.isValid());
}

void TAccountStatus::sbUnlockUserClick()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    // The result picks the message: 40177 when a lock was lifted, 40178 when there was none.
    const bool wasLocked = AccountUnlock::UnlockAndRecord(*m_store, name);
    dialogs().messageBox(MessageKind::Information,
        Catalog::format(wasLocked ? 40177 : 40178, name), MbOk);
    Refresh();
}
