#include "component/menusnapshot.h"

#include "component/menuitem.h"
#include "component/menustate.h"

#include <QAction>
#include <QHash>
#include <QMenuBar>
#include <QPointer>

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

// The item each entry was recorded from, so that an item without a name
// still finds its own entry. A QPointer forgets an item that is destroyed,
// so a new item at the same address never takes an old entry.
struct RecordedItem {
    QPointer<QAction> item;
    int number = 0;
};
QHash<const QAction *, RecordedItem> &byItem()
{
    static QHash<const QAction *, RecordedItem> index;
    return index;
}

// Items the host added after loading: the flags the host gave each (as a
// restore found them before any pass changed them) and the flags the last
// authorization left on it. These stand in for the snapshot entry such an
// item lacks, so a later login (the superuser's above all) starts again
// from what the host made, not from what an earlier user's restriction
// left. Flags that differ from the ones left were set by the host since,
// and become the host's.
struct LateItem {
    QPointer<QAction> item;
    bool enabled = true;
    bool visible = true;
    bool applied = false;
    bool leftEnabled = true;
    bool leftVisible = true;
};
QHash<const QAction *, LateItem> &lateItems()
{
    static QHash<const QAction *, LateItem> index;
    return index;
}

// Forgets the late items that are gone, so a new item at the same address
// is met afresh.
void forgetDestroyedLateItems()
{
    for (auto it = lateItems().begin(); it != lateItems().end();) {
        if (it->item.isNull())
            it = lateItems().erase(it);
        else
            ++it;
    }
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
    if (!link.Name.isEmpty() && !firstByName().contains(link.Name))
        firstByName().insert(link.Name, count);
    byItem().insert(item, {const_cast<QAction *>(item), count});
    for (const QAction *child : MenuItem::children(item)) {
        if (!MenuItem::isSeparator(child))
            recordItem(child, count);
    }
}

// A named item takes the first entry of its name; an item without a name
// takes the entry recorded from it.
const TMenuLink *find(const QAction *item, int count)
{
    const QString name = MenuItem::name(item);
    int i = 0;
    if (!name.isEmpty()) {
        i = firstByName().value(name, 0);
    } else {
        const RecordedItem recorded = byItem().value(item);
        if (recorded.item.data() == item)
            i = recorded.number;
    }
    return i >= 1 && i <= count ? &table()[i] : nullptr;
}

// A caption as a person reads it: accelerator marks gone, "&&" kept as "&".
QString readableCaption(const QAction *item)
{
    QString text = item->text();
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text.trimmed();
}

QString unnamedBelow(const QAction *item, const QString &path)
{
    for (const QAction *child : MenuItem::children(item)) {
        if (MenuItem::isSeparator(child))
            continue;
        const QString childPath = path + QLatin1String(" > ") + readableCaption(child);
        if (MenuItem::name(child).isEmpty())
            return childPath;
        const QString found = unnamedBelow(child, childPath);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void restoreItem(TMenuState &state, QAction *item, int count)
{
    if (const TMenuLink *link = find(item, count)) {
        state.setVisible(item, link->Visible);
        state.setEnabled(item, link->Enabled);
    } else {
        const bool enabled = state.isEnabled(item);
        const bool visible = state.isVisible(item);
        auto late = lateItems().find(item);
        if (late == lateItems().end() || late->item.data() != item)
            late = lateItems().insert(item, {item, enabled, visible});
        else if (!late->applied || late->leftEnabled != enabled || late->leftVisible != visible) {
            late->enabled = enabled;
            late->visible = visible;
        }
        state.setVisible(item, late->visible);
        state.setEnabled(item, late->enabled);
    }
    for (QAction *child : MenuItem::children(item))
        restoreItem(state, child, count);
}

} // namespace

void noteApplied(const QAction *item, bool enabled, bool visible)
{
    auto late = lateItems().find(item);
    if (late == lateItems().end() || late->item.data() != item)
        return;
    late->applied = true;
    late->leftEnabled = enabled;
    late->leftVisible = visible;
}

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

QString firstUnnamed(const QMenuBar *menu)
{
    for (const QAction *item : MenuItem::topLevel(menu)) {
        // A bar's own separator is no item a person can be granted.
        if (item->isSeparator())
            continue;
        const QString path = readableCaption(item);
        if (MenuItem::name(item).isEmpty())
            return path;
        const QString found = unnamedBelow(item, path);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

int record(const QMenuBar *menu)
{
    int count = 0;
    if (countRecordable(menu) > Capacity)
        return count;
    firstByName().clear();
    byItem().clear();
    lateItems().clear();
    for (const QAction *item : MenuItem::topLevel(menu))
        recordItem(item, count);
    return count;
}

void restore(TMenuState &state, QMenuBar *menu, int count)
{
    forgetDestroyedLateItems();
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
