#ifndef OSTREL_COMPONENT_MENUITEM_H
#define OSTREL_COMPONENT_MENUITEM_H

#include <QList>
#include <QString>

class QAction;
class QMenuBar;

// How the component sees a Qt menu bar: every QAction is a menu item.
namespace MenuItem {

// The item's component name, the key under which it is registered and
// authorized: the QMenu's objectName for the action of a submenu (the
// action's own objectName when the menu has none), else the action's
// objectName.
QString name(const QAction *action);
// A separator below the top level: isSeparator() or the caption "-".
bool isSeparator(const QAction *action);
// The item's sub-items, in menu order (empty when it has no submenu).
QList<QAction *> children(const QAction *action);
// The top-level items of a menu bar, in order.
QList<QAction *> topLevel(const QMenuBar *menu);

} // namespace MenuItem

#endif
