/*
 * Copies the flags of a menu bar's items into a hash, lets callers change the copies, and writes
 * them back parents first, in the order they were read.
 */
#include "component/menustate.h"

#include "component/menuitem.h"
#include "component/menusnapshot.h"

#include <QAction>
#include <QMenuBar>
#include <utility>

TMenuState::TMenuState(QMenuBar *menu)
{
    for (QAction *item : MenuItem::topLevel(menu))
        take(item);
}

void TMenuState::take(QAction *item)
{
    m_flags.insert(item, {item->isEnabled(), item->isVisible()});
    m_order << item;
    for (QAction *child : MenuItem::children(item))
        take(child);
}

TMenuState::Flags TMenuState::flags(QAction *item) const
{
    const auto it = m_flags.constFind(item);
    if (it != m_flags.constEnd())
        return it.value();
    return {item->isEnabled(), item->isVisible()};
}

void TMenuState::disableAll()
{
    for (QAction *item : std::as_const(m_order))
        m_flags[item].enabled = false;
}

void TMenuState::apply()
{
    for (QAction *item : m_order) {
        const Flags f = m_flags.value(item);
        item->setVisible(f.visible);
        item->setEnabled(f.enabled);
        // Read back from the item, not taken from f: a QAction may refuse a flag (one in a
        // disabled group stays disabled), and a later restore compares with what the item reports.
        MenuSnapshot::noteApplied(item, item->isEnabled(), item->isVisible());
    }
}
