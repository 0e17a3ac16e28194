#ifndef OSTREL_ADMIN_SESSIONSPAGE_H
#define OSTREL_ADMIN_SESSIONSPAGE_H

#include "platform/db/store.h"
#include "store/sessionregistry.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QSocketNotifier;
class QSpinBox;
class QTableWidget;
class QToolButton;
class TCommandKeys;

namespace odb {
class ChangeListener;
}

// The administration window's page "Sessões": the open sessions of every
// workstation (user, workstation, operating-system user, since, last sign
// of life), the stale ones marked, and "Encerrar sessão", which asks for a
// reason and ends the selected session as the command-line tool does.
//
// While the page is shown it follows the store: a store that announces its
// commits (a server) is listened to; otherwise the store's change mark is
// asked once a second. The list is read again only when the store changed;
// the stale marks follow the clock on every tick without a read.
//
// Under the list, "Configuração das sessões" shows the site's session times
// as they were when the page was shown (a commit elsewhere does not replace
// what the administrator is typing) and saves them, refused as a whole when
// they do not fit together.
class TSessionsPage : public QWidget
{
    Q_OBJECT
public:
    // store is the store of the data module's tables; not owned.
    explicit TSessionsPage(odb::Store *store, QWidget *parent = nullptr);
    ~TSessionsPage() override;

    // Reads the open sessions and the site's session times into the grid,
    // keeping the selected session selected.
    void Refresh();
    // The sessions the grid shows, newest first.
    const QList<SessionRegistry::Session> &Sessions() const { return m_sessions; }
    // The selected session (id 0: none).
    SessionRegistry::Session CurrentSession() const;
    // Selects the session with identifier id, when it is listed.
    void SelectSession(int id);
    // Asks for a reason and ends the selected session; cancelling the
    // question ends nothing, and the session of this very process is not
    // ended here (the window would end under the administrator).
    void sbEndSessionClick();
    // Whether s is the session of this process.
    static bool IsOwnSession(const SessionRegistry::Session &s);
    // The longest reason kept whole for session s.
    static int ReasonLimit(const SessionRegistry::Session &s);
    // One tick of the live refresh: reads the list again when the store
    // changed, and brings the stale marks up to the clock.
    void CheckForChanges();
    // Whether the page follows the store now (it does while shown).
    bool IsFollowing() const { return m_tick.isActive(); }
    void SetCaptions();

    // Puts the stored session settings into the group's fields.
    void ShowSettings();
    // The settings as the group's fields hold them now.
    SessionRegistry::Settings TypedSettings() const;
    // Stores the typed settings, or says why they cannot be stored and
    // keeps them as typed.
    void sbSaveSettingsClick();

    QLabel *lblSessions;
    QTableWidget *gridSessions;
    QToolButton *sbEndSession;
    QGroupBox *grpSettings;
    QLabel *lblKeepAlive;
    QSpinBox *spnKeepAlive;
    QLabel *lblStaleAfter;
    QSpinBox *spnStaleAfter;
    QLabel *lblEndStaleAfter;
    QSpinBox *spnEndStaleAfter;
    QCheckBox *cbxResetEnds;
    QToolButton *sbSaveSettings;

    static constexpr int TickMs = 1000;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QGroupBox *buildSettingsGroup();
    void follow();
    void stopFollowing();
    void announced();
    void showStates();
    void showCount();
    void updateButtons();

    odb::Store *m_store;
    QList<SessionRegistry::Session> m_sessions;
    SessionRegistry::Settings m_settings;
    odb::Store::Generation m_mark;
    std::unique_ptr<odb::ChangeListener> m_listener;
    QPointer<QSocketNotifier> m_notifier;
    bool m_announced = false;
    QTimer m_tick;
    TCommandKeys *m_keys;
};

#endif
