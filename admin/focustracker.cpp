/*
 * Turns the application's focus changes into enter and exit steps for areas of one window. watch
 * keeps the areas sorted by nesting depth; onFocusChanged compares the last control seen in the
 * window with the new one, queues the steps in that order and runs them. stop ends the connection
 * and empties the list.
 */
#include "admin/focustracker.h"

#include "platform/dialogs/dialogservice.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <utility>

TFocusTracker::TFocusTracker(QWidget *window)
    : QObject(window), m_window(window)
{
    m_connection =
        connect(qApp, &QApplication::focusChanged, this, &TFocusTracker::onFocusChanged);
}

void TFocusTracker::stop()
{
    disconnect(m_connection);
    m_areas.clear();
}

void TFocusTracker::watch(QWidget *area, Step enter, Step exit)
{
    // Counts parent links up to the window: a page directly in it gets 1, a control on that page
    // 2. Later reparenting is not noticed.
    int depth = 0;
    for (QWidget *p = area; p && p != m_window; p = p->parentWidget())
        ++depth;
    m_areas.append({area, depth, std::move(enter), std::move(exit)});
    // Outer areas first: entries then run outer to inner, exits (walked
    // backwards) inner to outer.
    std::stable_sort(m_areas.begin(), m_areas.end(),
                     [](const Area &a, const Area &b) { return a.depth < b.depth; });
}

bool TFocusTracker::inside(const QWidget *area, const QWidget *widget)
{
    return area && widget && (area == widget || area->isAncestorOf(widget));
}

void TFocusTracker::onFocusChanged(QWidget *, QWidget *now)
{
    if (!now || now->window() != m_window)
        return;
    // m_current changes before any step runs, so a step that moves the focus starts a nested call
    // with the right previous control.
    const QPointer<QWidget> previous = m_current;
    m_current = now;
    if (previous == now)
        return;

    // Decide every area before running any step: a step may move the focus.
    QList<Step> steps;
    for (int i = m_areas.size() - 1; i >= 0; --i) {
        const Area &area = m_areas.at(i);
        if (area.exit && inside(area.widget, previous) && !inside(area.widget, now))
            steps.append(area.exit);
    }
    for (const Area &area : std::as_const(m_areas)) {
        if (area.enter && !inside(area.widget, previous) && inside(area.widget, now))
            steps.append(area.enter);
    }
    for (const Step &step : std::as_const(steps))
        guarded(step);
}
