#include "admin/menucaption.h"

#include <QAction>
#include <QMenu>

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

QString CleanMenuCaption(const QString &caption)
{
    QString text = caption;
    text.remove(QLatin1Char('&'));
    text.remove(QLatin1Char('.'));
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString MenuItemName(const QAction *action)
{
    // A submenu's action usually has no name of its own: the host names the
    // QMenu. A name on the menu wins; the action's serves when it has none.
    if (const QMenu *menu = action->menu()) {
        if (!menu->objectName().isEmpty())
            return menu->objectName();
    }
    return action->objectName();
}
