#ifndef OSTREL_BENCH_BENCHMENU_H
#define OSTREL_BENCH_BENCHMENU_H

#include "component/menuauthorization.h"
#include "component/menuitem.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <functional>

// The host menu of the login figures and the plain side's menu work.
namespace bench {

// Items are named i0..i<n-1>; every tenth one is a top-level menu of nine
// items with a separator after the fifth.
inline void buildMenu(QMenuBar *bar, int items)
{
    QMenu *menu = nullptr;
    for (int i = 0; i < items; ++i) {
        const QString name = QStringLiteral("i%1").arg(i);
        if (i % 10 == 0) {
            menu = bar->addMenu(QStringLiteral("Menu %1").arg(i));
            menu->setObjectName(name);
            continue;
        }
        menu->addAction(QStringLiteral("Item %1").arg(i))->setObjectName(name);
        if (i % 10 == 5)
            menu->addSeparator();
    }
}

// Every item was enabled and visible at loading, so its final flags follow
// from its right alone; each flag is set once, then the menu is tidied.
inline void applyRights(QMenuBar *menu, const QHash<QString, bool> &allowed, int hide)
{
    std::function<void(QAction *, bool)> decide = [&](QAction *item, bool top) {
        if (!top && MenuItem::isSeparator(item)) {
            item->setVisible(true);
            return;
        }
        const bool ok = allowed.value(MenuItem::name(item), false);
        item->setEnabled(ok);
        item->setVisible(ok || hide != 1);
        for (QAction *child : MenuItem::children(item))
            decide(child, false);
    };
    for (QAction *top : MenuItem::topLevel(menu))
        decide(top, true);
    MenuAuthorization::tidy(menu);
}

// A process runs one run-mode component at a time: a figure's fixture that
// makes one first lets go of the other figures' (the release it was given
// when that one was made).
inline void takeHostSlot(std::function<void()> release)
{
    static std::function<void()> holder;
    if (holder)
        holder();
    holder = std::move(release);
}

} // namespace bench

#endif
