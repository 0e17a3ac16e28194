#ifndef OSTREL_COMPONENT_MENUSNAPSHOT_H
#define OSTREL_COMPONENT_MENUSNAPSHOT_H

#include <QString>
#include <array>

class QAction;
class QMenuBar;
class TMenuState;

// One recorded menu item: its component name and its flags at loading time.
struct TMenuLink {
    QString Name;
    bool Enabled = false;
    bool Visible = false;
};

// The package's menu snapshot: a fixed table of 1000 entries, numbered from
// 1, holding the state of the host menu when loading ended. The component
// keeps how many entries it recorded; only entries 1..count are valid.
namespace MenuSnapshot {

constexpr int Capacity = 1000;

// Entry number index (1..Capacity).
const TMenuLink &entry(int index);

// Number of entries a pre-order walk of menu records: every top-level item,
// and below the top level every item but separators (whose subtrees are not
// walked either).
int countRecordable(const QMenuBar *menu);

// The caption path ("Arquivo > Pedidos") of the first recordable item, in
// pre-order, that has no component name; empty when every one has a name.
// Such an item could be neither registered nor granted on its own.
QString firstUnnamed(const QMenuBar *menu);

// Records menu into entries 1..n and returns n. A menu with more than
// Capacity recordable items is refused before anything is written: the
// caller raises its error and the table is never written past its end.
// REQUIRES: countRecordable(menu) <= Capacity.
int record(const QMenuBar *menu);

// Restore pass: every item at every level, in pre-order, takes the visible
// and then the enabled flag of the first of entries 1..count whose Name
// equals its component name; an item without a name takes those of the
// entry recorded from it. An item without an entry (one the host added
// after loading) takes the flags the host gave it: the ones a restore
// finds, unless they are still those the last authorization left on it
// (noteApplied), whose host flags then stand.
void restore(QMenuBar *menu, int count);
// The same on the flags held in state.
void restore(TMenuState &state, QMenuBar *menu, int count);

// Tells the snapshot the flags an authorization gave item (TMenuState::apply),
// so that a later restore can tell them from flags the host set itself.
void noteApplied(const QAction *item, bool enabled, bool visible);

} // namespace MenuSnapshot

#endif
