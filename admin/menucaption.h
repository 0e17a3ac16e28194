#ifndef OSTREL_ADMIN_MENUCAPTION_H
#define OSTREL_ADMIN_MENUCAPTION_H

#include <QString>

class QAction;

// The caption under which a menu item is registered and shown in the access
// tree: every "&" removed, then every ".", then leading and trailing blanks
// and control characters trimmed. "&Abrir..." becomes "Abrir"; a caption of
// only ampersands, full stops and blanks becomes empty.
QString CleanMenuCaption(const QString &caption);

// The component name of a menu item: for the action of a submenu, the
// submenu's objectName (the action's own when the submenu has none);
// otherwise the action's objectName.
QString MenuItemName(const QAction *action);

#endif
