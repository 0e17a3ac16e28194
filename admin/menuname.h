#ifndef OSTREL_ADMIN_MENUNAME_H
#define OSTREL_ADMIN_MENUNAME_H

#include <QMetaType>
#include <QString>

// The data of an access-tree node: the component name of the menu item the
// node stands for. The root node carries none.
struct TMenuName
{
    QString Name;
};

Q_DECLARE_METATYPE(TMenuName)

#endif
