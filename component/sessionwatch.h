#ifndef OSTREL_COMPONENT_SESSIONWATCH_H
#define OSTREL_COMPONENT_SESSIONWATCH_H

#include "platform/db/changelistener.h"
#include "platform/db/store.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>

// Keeps a running session alive and notices when the store changes, from the
// event loop. A store that announces its commits (a server) is listened to:
// the watch waits on the listener's socket and asks nothing while nothing
// changes. Otherwise (a file) the store's change mark, a cheap read of the
// file's header, is asked about once a second; only a mark that moved costs
// the session's own reads. The keep-alive writes one row at the site's
// interval.
class TSessionWatch : public QObject
{
    Q_OBJECT

public:
    // changed runs whenever the store's data may have changed since the
    // last time (another workstation's commit, an administrator's change).
    TSessionWatch(odb::Store &store, int sessionId, int keepAliveSeconds, std::function<void()> changed,
                  QObject *parent = nullptr);

    int sessionId() const { return m_sessionId; }
    // Asks the store's mark now; runs changed when it moved.
    void poll();
    // Writes the keep-alive now, and ends the sessions stale for too long.
    void keepAlive();

    // Whether commits are pushed to this watch (no polling).
    bool listening() const { return m_listener != nullptr; }

    static constexpr int PollMs = 1000;

private:
    void listen();
    void announced();

    odb::Store &m_store;
    const int m_sessionId;
    std::function<void()> m_changed;
    odb::Store::Generation m_mark;
    std::unique_ptr<odb::ChangeListener> m_listener;
    QPointer<QSocketNotifier> m_notifier;
    bool m_relisten = false; // a listener was lost: try again now and then
    int m_ticks = 0;
    QTimer m_poll;
    QTimer m_keepAlive;
};

#endif
