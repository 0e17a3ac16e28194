#include "component/menusnapshot.h"

#include "component/menuitem.h"
#include "component/menustate.h"

#include <QAction>
#include <QHash>
#include <QMenuBar>

namespace MenuSnapshot {

namespace {

// Index 0 is unused so that entry numbers run from 1 as the snapshot's
// readers count them.
std::array<TMenuLink, Capacity + 1> &table()
{
    static std::array<TMenuLink, Capacity + 1> links;
    return links;
}

// Name -> number of the first entry with that name, so that restoring a
// large menu does not scan the table once per item. Rebuilt by record().
QHash<QString, int> &firstByName()
{
    static QHash<QString, int> index;
    return index;
}

int countBelow(const QAction *item)
{
    int n = 0;
    for (const QAction *child : MenuItem::children(item)) {
        if (MenuItem::isSeparator(child))
            continue;
        n += 1 + countBelow(child);
    }
    return n;
}

void recordItem(const QAction *item, int &count)
{
    TMenuLink &link = table()[++count];
    link.Name = MenuItem::name(item);
    link.Enabled = item->isEnabled();
    link.Visible = item->isVisible();
    if (!firstByName().contains(link.Name))
        firstByName().insert(link.Name, count);
    for (const QAction *child : MenuItem::children(item)) {
        if (!MenuItem::isSeparator(child))
            recordItem(child, count);
    }
}

const TMenuLink *find(const QString &name, int count)
{
    if (name.isEmpty())
        return nullptr;
    const int i = firstByName().value(name, 0);
    return i >= 1 && i <= count ? &table()[i] : nullptr;
}

void restoreItem(TMenuState &state, QAction *item, int count)
{
    if (const TMenuLink *link = find(MenuItem::name(item), count)) {
        state.setVisible(item, link->Visible);
        state.setEnabled(item, link->Enabled);
    }
    for (QAction *child : MenuItem::children(item))
        restoreItem(state, child, count);
}

} // namespace

const TMenuLink &entry(int index)
{
    return table().at(index);
}

int countRecordable(const QMenuBar *menu)
{
    int n = 0;
    for (const QAction *item : MenuItem::topLevel(menu))
        n += 1 + countBelow(item);
    return n;
}

int record(const QMenuBar *menu)
{
    int count = 0;
    if (countRecordable(menu) > Capacity)
        return count;
    firstByName().clear();
    for (const QAction *item : MenuItem::topLevel(menu))
        recordItem(item, count);
    return count;
}

void restore(TMenuState &state, QMenuBar *menu, int count)
{
    for (QAction *item : MenuItem::topLevel(menu))
        restoreItem(state, item, count);
}

void restore(QMenuBar *menu, int count)
{
    TMenuState state(menu);
    restore(state, menu, count);
    state.apply();
}

} // namespace MenuSnapshot
