#include "component/menuauthorization.h"

#include "component/menuitem.h"
#include "component/menustate.h"

#include <QAction>
#include <QMenuBar>

namespace MenuAuthorization {

namespace {

void decide(TMenuState &state, QAction *item, bool topLevel, bool superuser,
            const Question &access, const Question &hide)
{
    if (!topLevel && MenuItem::isSeparator(item)) {
        state.setVisible(item, true);
        return;
    }
    // Items the host disabled or hid itself stay as the host left them.
    if (!state.isEnabled(item) || !state.isVisible(item))
        return;
    const QString name = MenuItem::name(item);
    const bool allowed = access(name);
    state.setEnabled(item, superuser || allowed);
    state.setVisible(item, true);
    if (!state.isEnabled(item))
        state.setVisible(item, hide(name));
    for (QAction *child : MenuItem::children(item))
        decide(state, child, false, superuser, access, hide);
}

void tidyList(TMenuState &state, const QList<QAction *> &items)
{
    QAction *pending = nullptr;
    bool bare = true;
    const int last = items.size() - 1;
    for (int i = 0; i <= last; ++i) {
        QAction *item = items.at(i);
        if (!MenuItem::isSeparator(item)) {
            if (state.isVisible(item)) {
                tidyList(state, MenuItem::children(item));
                pending = nullptr;
                bare = false;
            } else if (pending && i == last) {
                state.setVisible(pending, false);
            }
            continue;
        }
        if (!pending) {
            if (bare)
                state.setVisible(item, false);
            else
                pending = item;
            bare = true;
        } else {
            state.setVisible(pending, false);
            pending = item;
        }
        if (i == last)
            state.setVisible(item, false);
    }
}

} // namespace

void authorize(TMenuState &state, QMenuBar *menu, bool superuser, const Question &access,
               const Question &hide)
{
    for (QAction *item : MenuItem::topLevel(menu))
        decide(state, item, true, superuser, access, hide);
}

void tidy(TMenuState &state, QMenuBar *menu)
{
    for (QAction *item : MenuItem::topLevel(menu)) {
        const QList<QAction *> children = MenuItem::children(item);
        if (!children.isEmpty())
            tidyList(state, children);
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
