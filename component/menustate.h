#ifndef OSTREL_COMPONENT_MENUSTATE_H
#define OSTREL_COMPONENT_MENUSTATE_H

#include <QHash>
#include <QList>

class QAction;
class QMenuBar;

// The enabled and visible flags of every item of a menu bar, worked on
// apart from the menu itself: the passes of a menu authorization read and
// write these copies, and apply() gives the menu only the final flags, so
// an item that ends as it started is never touched (no relayout of the
// menu bar for flags that would flip back).
class TMenuState
{
public:
    // Takes the current flags of every item at every level.
    explicit TMenuState(QMenuBar *menu);

    bool isEnabled(QAction *item) const { return flags(item).enabled; }
    bool isVisible(QAction *item) const { return flags(item).visible; }
    void setEnabled(QAction *item, bool enabled) { m_flags[item].enabled = enabled; }
    void setVisible(QAction *item, bool visible) { m_flags[item].visible = visible; }

    // Disables every item held here, at every level; visible flags stay.
    // The closed menu of nobody logged in.
    void disableAll();

    // Sets the menu's flags to the ones held here (visible, then enabled).
    void apply();

private:
    struct Flags {
        bool enabled = true;
        bool visible = true;
    };
    Flags flags(QAction *item) const;
    void take(QAction *item);

    QHash<QAction *, Flags> m_flags;
    QList<QAction *> m_order; // pre-order, for apply()
};

#endif
