#include "component/sessionwatch.h"

#include "platform/db/changelistener.h"
#include "platform/db/errors.h"
#include "store/sessionregistry.h"

TSessionWatch::TSessionWatch(odb::Store &store, int sessionId, int keepAliveSeconds,
                             std::function<void()> changed, QObject *parent)
    : QObject(parent), m_store(store), m_sessionId(sessionId), m_changed(std::move(changed)),
      m_mark(store.generation())
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &TSessionWatch::poll);
    listen();
    m_keepAlive.setInterval(keepAliveSeconds * 1000);
    connect(&m_keepAlive, &QTimer::timeout, this, &TSessionWatch::keepAlive);
    m_keepAlive.start();
}

void TSessionWatch::listen()
{
    delete m_notifier;
    m_listener.reset();
    try {
        m_listener = odb::listenForChanges(m_store);
    } catch (const odb::EDBEngineError &) {
    }
    if (!m_listener) {
        m_poll.start();
        return;
    }
    m_poll.stop();
    m_notifier = new QSocketNotifier(m_listener->socket(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TSessionWatch::announced);
}

// A lost listener falls back to asking the mark, and listens again once the
// store answers: a change made meanwhile is seen by the mark.
//
// An announced commit is read whatever the mark says: the server moves its
// mark just after the commit, so a watch woken by the announcement can
// still read the old mark, and the mark alone would then hide the commit
// until the next one.
void TSessionWatch::announced()
{
    if (!m_listener->drain())
        return;
    if (m_listener->lost()) {
        delete m_notifier;
        m_listener.reset();
        m_relisten = true;
        m_poll.start();
        poll();
        return;
    }
    try {
        m_mark = m_store.generation();
    } catch (const odb::EDBEngineError &) {
        // Read at the next announcement or tick.
    }
    m_changed();
}

// A store that cannot be reached now is asked again at the next tick: the
// session shows as stale to the others meanwhile, and nothing here blocks
// longer than the store's own time-outs.
void TSessionWatch::poll()
{
    if (m_relisten && ++m_ticks % 30 == 0) {
        listen();
        m_relisten = !m_listener;
    }
    try {
        const odb::Store::Generation mark = m_store.generation();
        if (mark == m_mark)
            return;
        m_mark = mark;
    } catch (const odb::EDBEngineError &) {
        return;
    }
    m_changed();
}

// Every running workstation also ends the sessions that have been stale for
// the site's time: a crashed one cannot end its own.
void TSessionWatch::keepAlive()
{
    try {
        const bool open = SessionRegistry::KeepAlive(m_store, m_sessionId);
        SessionRegistry::EndStaleSessions(m_store);
        if (!open)
            m_changed(); // ended elsewhere: let the owner find out why
    } catch (const odb::EDBEngineError &) {
    }
}
