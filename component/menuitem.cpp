/*
 * Reads an item's name, kind and sub-items from Qt's actions at each call and keeps nothing
 * itself.
 */
#include "component/menuitem.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace MenuItem {

QString name(const QAction *action)
{
    if (const QMenu *sub = action->menu()) {
        if (!sub->objectName().isEmpty())
            return sub->objectName();
    }
    return action->objectName();
}

bool isSeparator(const QAction *action)
{
    return action->isSeparator() || action->text() == QLatin1String("-");
}

QList<QAction *> children(const QAction *action)
{
    if (const QMenu *sub = action->menu())
        return sub->actions();
    return {};
}

QList<QAction *> topLevel(const QMenuBar *menu)
{
    // A null menu bar counts as empty, so a pass over it does nothing.
    return menu ? menu->actions() : QList<QAction *>();
}

} // namespace MenuItem
