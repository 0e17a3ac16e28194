#include "admin/sessionspage.h"

#include "admin/commandkeys.h"
#include "admin/pagewidgets.h"
#include "platform/db/changelistener.h"
#include "platform/db/errors.h"
#include "platform/dialogs/dialogservice.h"
#include "store/audittrail.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AdminWidgets::named;

enum Column { UserColumn, WorkstationColumn, OsUserColumn, SinceColumn, LastSeenColumn, StateColumn, Columns };
const int ColumnTitles[Columns] = {40741, 40742, 40743, 40744, 40745, 40746};

// Ending a session takes it off the list, as a delete takes a row off the
// other pages' lists: the same key.
const QKeySequence EndKey(Qt::CTRL | Qt::Key_Delete);
// Saving the settings stores what was typed, as "Aplicar" does on the
// access page: the same key.
const QKeySequence SaveKey(Qt::CTRL | Qt::Key_S);

using Settings = SessionRegistry::Settings;

QSpinBox *secondsBox(QWidget *parent, const char *name, int low, int high)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(low, high);
    return box;
}

QString timeText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString();
}

} // namespace

TSessionsPage::TSessionsPage(odb::Store *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("tsSessions"));
    lblSessions = AdminWidgets::titleBar(this, "lblSessions");
    gridSessions = named(new QTableWidget(0, Columns, this), "gridSessions");
    gridSessions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSessions->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid; the arrows move inside it.
    gridSessions->setTabKeyNavigation(false);
    gridSessions->verticalHeader()->setVisible(false);
    gridSessions->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gridSessions->horizontalHeader()->setStretchLastSection(true);
    sbEndSession = AdminWidgets::commandButton(this, "sbEndSession", "system-log-out", QStyle::SP_DialogCloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(AdminWidgets::commandBar({}, sbEndSession));
    layout->addWidget(lblSessions);
    layout->addWidget(gridSessions, 1);
    layout->addWidget(buildSettingsGroup());

    connect(sbEndSession, &QToolButton::clicked, this, [this] { guarded([this] { sbEndSessionClick(); }); });
    connect(gridSessions, &QTableWidget::itemSelectionChanged, this, &TSessionsPage::updateButtons);
    m_keys = new TCommandKeys(this);
    m_keys->addContextMenu(gridSessions, {m_keys->bind(sbEndSession, EndKey)});
    connect(sbSaveSettings, &QToolButton::clicked, this, [this] { guarded([this] { sbSaveSettingsClick(); }); });
    m_keys->bind(sbSaveSettings, SaveKey);

    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { guarded([this] { CheckForChanges(); }); });
    SetCaptions();
    updateButtons();
}

TSessionsPage::~TSessionsPage() = default;

// The fields allow each value's own range; whether they fit together is
// for the settings to tell when saved.
QGroupBox *TSessionsPage::buildSettingsGroup()
{
    grpSettings = named(new QGroupBox(this), "grpSettings");
    spnKeepAlive = secondsBox(grpSettings, "spnKeepAlive", Settings::ShortestKeepAlive, Settings::LongestKeepAlive);
    spnStaleAfter =
        secondsBox(grpSettings, "spnStaleAfter", 2 * Settings::ShortestKeepAlive, Settings::LongestStaleAfter);
    spnEndStaleAfter =
        secondsBox(grpSettings, "spnEndStaleAfter", 2 * Settings::ShortestKeepAlive, Settings::LongestEndStaleAfter);
    lblKeepAlive = AdminWidgets::label(grpSettings, "lblKeepAlive", spnKeepAlive);
    lblStaleAfter = AdminWidgets::label(grpSettings, "lblStaleAfter", spnStaleAfter);
    lblEndStaleAfter = AdminWidgets::label(grpSettings, "lblEndStaleAfter", spnEndStaleAfter);
    cbxResetEnds = named(new QCheckBox(grpSettings), "cbxResetEnds");
    sbSaveSettings =
        AdminWidgets::commandButton(grpSettings, "sbSaveSettings", "document-save", QStyle::SP_DialogSaveButton);

    auto *form = new QFormLayout(grpSettings);
    form->addRow(lblKeepAlive, spnKeepAlive);
    form->addRow(lblStaleAfter, spnStaleAfter);
    form->addRow(lblEndStaleAfter, spnEndStaleAfter);
    form->addRow(cbxResetEnds);
    form->addRow(AdminWidgets::commandBar({sbSaveSettings}));
    return grpSettings;
}

void TSessionsPage::SetCaptions()
{
    QStringList titles;
    for (int id : ColumnTitles)
        titles << Catalog::text(id);
    gridSessions->setHorizontalHeaderLabels(titles);
    gridSessions->setAccessibleName(Catalog::text(40740));
    sbEndSession->setText(Catalog::text(40749));
    AdminWidgets::setHint(sbEndSession, 40750);
    sbEndSession->setAccessibleDescription(m_keys->tipWithKey(sbEndSession));
    grpSettings->setTitle(Catalog::text(40760));
    lblKeepAlive->setText(Catalog::text(40761));
    lblStaleAfter->setText(Catalog::text(40762));
    lblEndStaleAfter->setText(Catalog::text(40763));
    cbxResetEnds->setText(Catalog::text(40764));
    sbSaveSettings->setText(Catalog::text(40765));
    AdminWidgets::setHint(sbSaveSettings, 40766);
    sbSaveSettings->setAccessibleDescription(m_keys->tipWithKey(sbSaveSettings));
    showCount();
    showStates();
}

void TSessionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Nothing leaves an event handler: the error display shows it.
    guarded([this] {
        follow();
        Refresh();
        ShowSettings();
    });
}

void TSessionsPage::hideEvent(QHideEvent *event)
{
    stopFollowing();
    QWidget::hideEvent(event);
}

// A store that announces its commits wakes the page through the listener's
// socket at once; the change mark is asked at every tick too, and the tick
// keeps the stale marks up to date.
void TSessionsPage::follow()
{
    m_mark = m_store->generation();
    if (!m_listener) {
        try {
            m_listener = odb::listenForChanges(*m_store);
        } catch (const odb::EDBEngineError &) {
            // Not now: the change mark serves instead.
        }
        if (m_listener) {
            m_notifier = new QSocketNotifier(m_listener->socket(), QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] { guarded([this] { announced(); }); });
        }
    }
    m_tick.start();
}

void TSessionsPage::stopFollowing()
{
    m_tick.stop();
    delete m_notifier;
    m_listener.reset();
}

void TSessionsPage::announced()
{
    if (!m_listener->drain())
        return;
    if (m_listener->lost()) {
        // Back to the change mark; the next showing listens again.
        delete m_notifier;
        m_listener.reset();
    }
    m_announced = true;
    CheckForChanges();
}

void TSessionsPage::CheckForChanges()
{
    bool changed = m_announced;
    m_announced = false;
    // The mark is asked at every tick even with a listener: keep-alives are
    // announced quietly, and only the mark tells of their new "last seen".
    try {
        const odb::Store::Generation mark = m_store->generation();
        changed = changed || mark != m_mark;
        m_mark = mark;
    } catch (const odb::EDBEngineError &) {
        return; // a store out of reach is asked again at the next tick
    }
    if (changed)
        Refresh();
    else
        showStates();
}

void TSessionsPage::Refresh()
{
    const int selected = CurrentSession().id;
    m_settings = SessionRegistry::ReadSettings(*m_store);
    m_sessions = SessionRegistry::List(*m_store, false);
    if (!m_listener)
        m_mark = m_store->generation();
    const QSignalBlocker quiet(gridSessions);
    gridSessions->setRowCount(0);
    gridSessions->setRowCount(m_sessions.size());
    for (int row = 0; row < m_sessions.size(); ++row) {
        const SessionRegistry::Session &s = m_sessions.at(row);
        const QString cells[] = {s.userName, s.workstation, s.osUser, timeText(s.started), timeText(s.lastSeen),
                                 QString()};
        for (int column = 0; column < Columns; ++column)
            gridSessions->setItem(row, column, new QTableWidgetItem(cells[column]));
        gridSessions->item(row, UserColumn)->setData(Qt::UserRole, s.id);
    }
    showStates();
    gridSessions->resizeColumnsToContents();
    gridSessions->horizontalHeader()->setStretchLastSection(true);
    SelectSession(selected);
    if (!CurrentSession().id && !m_sessions.isEmpty())
        gridSessions->selectRow(0);
    showCount();
    updateButtons();
}

// A stale session reads "Sem sinal" and is greyed: the workstation may
// have crashed or lost the store.
void TSessionsPage::showStates()
{
    const QDateTime now = SecurityClock::now();
    for (int row = 0; row < m_sessions.size() && row < gridSessions->rowCount(); ++row) {
        const bool stale = SessionRegistry::IsStale(m_sessions.at(row), m_settings, now);
        QTableWidgetItem *state = gridSessions->item(row, StateColumn);
        const QString text = Catalog::text(stale ? 40748 : 40747);
        if (!state || state->text() == text)
            continue;
        state->setText(text);
        for (int column = 0; column < Columns; ++column) {
            QTableWidgetItem *item = gridSessions->item(row, column);
            item->setForeground(stale ? palette().brush(QPalette::Disabled, QPalette::Text)
                                      : palette().brush(QPalette::Active, QPalette::Text));
            QFont font = item->font();
            font.setItalic(stale);
            item->setFont(font);
        }
    }
}

void TSessionsPage::showCount()
{
    lblSessions->setText(QLatin1Char(' ') + Catalog::format(40751, QString::number(m_sessions.size())));
}

void TSessionsPage::updateButtons()
{
    sbEndSession->setEnabled(CurrentSession().id != 0);
}

SessionRegistry::Session TSessionsPage::CurrentSession() const
{
    const QList<QTableWidgetItem *> selected = gridSessions->selectedItems();
    if (selected.isEmpty())
        return {};
    const int row = selected.first()->row();
    return row < m_sessions.size() ? m_sessions.at(row) : SessionRegistry::Session();
}

void TSessionsPage::SelectSession(int id)
{
    for (int row = 0; row < m_sessions.size(); ++row) {
        if (m_sessions.at(row).id == id) {
            gridSessions->selectRow(row);
            return;
        }
    }
}

// The reason is kept on the session's row and, after the session's
// identifier and owner, in the audit trail's detail: it may be as long as
// both can hold whole.
int TSessionsPage::ReasonLimit(const SessionRegistry::Session &s)
{
    const int prefix = QStringLiteral("%1 %2@%3 ").arg(s.id).arg(s.userName, s.workstation).size();
    return int(SecurityTables::DetailSize) - prefix;
}

bool TSessionsPage::IsOwnSession(const SessionRegistry::Session &s)
{
    return s.process == QCoreApplication::applicationPid()
        && s.workstation == AuditTrail::workstation().left(SecurityTables::WorkstationSize);
}

void TSessionsPage::sbEndSessionClick()
{
    const SessionRegistry::Session s = CurrentSession();
    if (!s.id)
        return;
    // Ending the session this window runs in would pull the login over
    // the open window; the administrator changes user or exits instead.
    if (IsOwnSession(s)) {
        dialogs().messageBox(MessageKind::Information, Catalog::text(40755), MbOk);
        return;
    }
    const int limit = ReasonLimit(s);
    QString reason;
    for (;;) {
        if (!dialogs().inputBox(Catalog::text(40749),
                                Catalog::format(40752, QStringLiteral("%1@%2").arg(s.userName, s.workstation)),
                                reason, false))
            return;
        reason = reason.trimmed();
        if (reason.size() <= limit)
            break;
        // Asked again with the words typed, so that nothing is lost.
        dialogs().messageBox(MessageKind::Warning, Catalog::format(40754, QString::number(limit)), MbOk);
    }
    const int ended = SessionRegistry::EndSession(*m_store, s.id, reason);
    Refresh();
    // Someone else may have ended it, or it ended itself, meanwhile.
    if (ended == 0)
        dialogs().messageBox(MessageKind::Information, Catalog::text(40753), MbOk);
}

void TSessionsPage::ShowSettings()
{
    const Settings stored = SessionRegistry::ReadSettings(*m_store);
    spnKeepAlive->setValue(stored.keepAliveSeconds);
    spnStaleAfter->setValue(stored.staleAfterSeconds);
    spnEndStaleAfter->setValue(stored.endStaleAfterSeconds);
    cbxResetEnds->setChecked(stored.resetEndsSessions);
}

SessionRegistry::Settings TSessionsPage::TypedSettings() const
{
    Settings typed;
    typed.keepAliveSeconds = spnKeepAlive->value();
    typed.staleAfterSeconds = spnStaleAfter->value();
    typed.endStaleAfterSeconds = spnEndStaleAfter->value();
    typed.resetEndsSessions = cbxResetEnds->isChecked();
    return typed;
}

void TSessionsPage::sbSaveSettingsClick()
{
    const Settings typed = TypedSettings();
    const QString problem = typed.problem();
    if (!problem.isEmpty()) {
        // The fields keep what was typed, so that one value can be mended.
        dialogs().messageBox(MessageKind::Warning, Catalog::format(40768, problem), MbOk);
        return;
    }
    SessionRegistry::WriteSettings(*m_store, typed);
    // The stale marks follow the new times at once.
    Refresh();
    dialogs().messageBox(MessageKind::Information, Catalog::text(40767), MbOk);
}
