#include "component/menuauthorization.h"

#include "component/menuitem.h"

#include <QAction>
#include <QMenuBar>

namespace MenuAuthorization {

namespace {

void decide(QAction *item, bool topLevel, bool superuser, const Question &access,
            const Question &hide)
{
    if (!topLevel && MenuItem::isSeparator(item)) {
        item->setVisible(true);
        return;
    }
    // Items the host disabled or hid itself stay as the host left them.
    if (!item->isEnabled() || !item->isVisible())
        return;
    const QString name = MenuItem::name(item);
    const bool allowed = access(name);
    item->setEnabled(superuser || allowed);
    item->setVisible(true);
    if (!item->isEnabled())
        item->setVisible(hide(name));
    for (QAction *child : MenuItem::children(item))
        decide(child, false, superuser, access, hide);
}

void tidyList(const QList<QAction *> &items)
{
    QAction *pending = nullptr;
    bool bare = true;
    const int last = items.size() - 1;
    for (int i = 0; i <= last; ++i) {
        QAction *item = items.at(i);
        if (!MenuItem::isSeparator(item)) {
            if (item->isVisible()) {
                tidyList(MenuItem::children(item));
                pending = nullptr;
                bare = false;
            } else if (pending && i == last) {
                pending->setVisible(false);
            }
            continue;
        }
        if (!pending) {
            if (bare)
                item->setVisible(false);
            else
                pending = item;
            bare = true;
        } else {
            pending->setVisible(false);
            pending = item;
        }
        if (i == last)
            item->setVisible(false);
    }
}

} // namespace

void authorize(QMenuBar *menu, bool superuser, const Question &access,
               const Question &hide)
{
    for (QAction *item : MenuItem::topLevel(menu))
        decide(item, true, superuser, access, hide);
}

void tidy(QMenuBar *menu)
{
    for (QAction *item : MenuItem::topLevel(menu)) {
        const QList<QAction *> children = MenuItem::children(item);
        if (!children.isEmpty())
            tidyList(children);
    }
}

} // namespace MenuAuthorization
