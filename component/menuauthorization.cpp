/*
 * Restricts a menu in two passes over a TMenuState: authorize walks down the tree and sets flags
 * from the two questions, then tidy hides separators left without visible items around them. The
 * order matters, since tidy reads the visible flags authorize leaves, and authorize makes
 * separators visible again. The forms that take only a menu build their own state and apply it at
 * the end.
 */
#include "component/menuauthorization.h"

#include "component/menuitem.h"
#include "component/menustate.h"

#include <QAction>
#include <QMenuBar>

namespace MenuAuthorization {

namespace {

// The one place that decides an item: the flags it ends with and why.
// Sub-items are the caller's business.
Reason decideItem(TMenuState &state, QAction *item, bool topLevel, bool superuser,
                  const Question &access, const Question &hide)
{
    // This comes before the host tests, so a separator the host hid is shown too; at the top level
    // a separator goes through the ordinary decision.
    if (!topLevel && MenuItem::isSeparator(item)) {
        state.setVisible(item, true);
        return Reason::Separator;
    }
    // Items the host disabled or hid itself stay as the host left them.
    if (!state.isVisible(item))
        return Reason::HostHidden;
    if (!state.isEnabled(item))
        return Reason::HostDisabled;
    const QString name = MenuItem::name(item);
    const bool allowed = access(name);
    state.setEnabled(item, superuser || allowed);
    state.setVisible(item, true);
    if (state.isEnabled(item))
        return superuser ? Reason::Superuser : Reason::Allowed;
    // The answer of hide is the visible flag itself: true keeps the refused item in view but
    // disabled, false makes it invisible.
    state.setVisible(item, hide(name));
    return state.isVisible(item) ? Reason::RefusedDisabled : Reason::RefusedHidden;
}

void decide(TMenuState &state, QAction *item, bool topLevel, bool superuser,
            const Question &access, const Question &hide, const Observer &observe)
{
    const Reason reason = decideItem(state, item, topLevel, superuser, access, hide);
    if (observe)
        observe(item, reason);
    // Refused items are not in this list: their sub-items are still decided, each by its own name.
    if (reason == Reason::Separator || reason == Reason::HostHidden
        || reason == Reason::HostDisabled)
        return;
    for (QAction *child : MenuItem::children(item))
        decide(state, child, false, superuser, access, hide, observe);
}

void tidyList(TMenuState &state, const QList<QAction *> &items, const Observer &observe)
{
    // Hides a separator, telling the observer.
    auto drop = [&](QAction *separator) {
        // A lone separator is dropped twice, as bare and as last; the visible test keeps the
        // observer to one report.
        if (observe && state.isVisible(separator))
            observe(separator, Reason::SeparatorTidied);
        state.setVisible(separator, false);
    };
    // pending is a separator with a visible item before it and none yet after it; bare says that
    // no visible item has come since the start or the last separator. For S1 A S2 S3 B S4, S1
    // falls as bare, S2 gives way to S3, B confirms S3, and S4 falls as last, leaving A S3 B.
    QAction *pending = nullptr;
    bool bare = true;
    const int last = items.size() - 1;
    for (int i = 0; i <= last; ++i) {
        QAction *item = items.at(i);
        if (!MenuItem::isSeparator(item)) {
            if (state.isVisible(item)) {
                tidyList(state, MenuItem::children(item), observe);
                pending = nullptr;
                bare = false;
            } else if (pending && i == last) {
                drop(pending);
            }
            continue;
        }
        if (!pending) {
            if (bare)
                drop(item);
            else
                pending = item;
            bare = true;
        } else {
            drop(pending);
            pending = item;
        }
        if (i == last)
            drop(item);
    }
}

} // namespace

void authorize(TMenuState &state, QMenuBar *menu, bool superuser, const Question &access,
               const Question &hide, const Observer &observe)
{
    for (QAction *item : MenuItem::topLevel(menu))
        decide(state, item, true, superuser, access, hide, observe);
}

void tidy(TMenuState &state, QMenuBar *menu, const Observer &observe)
{
    for (QAction *item : MenuItem::topLevel(menu)) {
        const QList<QAction *> children = MenuItem::children(item);
        if (!children.isEmpty())
            tidyList(state, children, observe);
    }
}

void authorize(QMenuBar *menu, bool superuser, const Question &access, const Question &hide)
{
    TMenuState state(menu);
    authorize(state, menu, superuser, access, hide);
    state.apply();
}

void tidy(QMenuBar *menu)
{
    TMenuState state(menu);
    tidy(state, menu);
    state.apply();
}

} // namespace MenuAuthorization
