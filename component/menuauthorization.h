#ifndef OSTREL_COMPONENT_MENUAUTHORIZATION_H
#define OSTREL_COMPONENT_MENUAUTHORIZATION_H

#include <QString>
#include <functional>

class QAction;
class QMenuBar;
class TMenuState;

// The passes that restrict a menu bar for one user after a login. They
// change only enabled and visible flags; items are never added, removed or
// renamed. The restore pass lives with the snapshot (MenuSnapshot::restore).
namespace MenuAuthorization {

using Question = std::function<bool(const QString &menuName)>;

// Why a pass left an item with the flags it has. The explanation of a
// user's rights (TRightsExplanation) reads these from the same passes the
// login runs, so the two can never disagree.
enum class Reason {
    HostDisabled,    // disabled by the host at loading: left with its subtree
    HostHidden,      // hidden by the host at loading: left with its subtree
    Superuser,       // enabled: the superuser is let through
    Allowed,         // enabled: access(name) said so
    RefusedHidden,   // refused, and hide(name) made it invisible
    RefusedDisabled, // refused, and hide(name) left it visible and greyed
    Separator,       // a separator made visible by the authorize pass
    SeparatorTidied, // a separator hidden by the tidy pass
};
using Observer = std::function<void(QAction *item, Reason reason)>;

// Authorize pass. Below the top level a separator is made visible and
// skipped; an item already disabled or hidden is left with its subtree;
// any other item is enabled when access(name) says so (asked even for the
// superuser, who is then enabled anyway), made visible, and, when it ended
// disabled, given hide(name) as its visible flag. Sub-items of every item
// that was decided are decided one by one.
void authorize(QMenuBar *menu, bool superuser, const Question &access,
               const Question &hide);
void authorize(TMenuState &state, QMenuBar *menu, bool superuser, const Question &access,
               const Question &hide, const Observer &observe = {});

// Tidy pass over the sub-items of every top-level item (recursively into
// visible submenus): a separator with no visible item before it, all but
// the last of a run of separators, and a separator with no visible item
// after it are hidden. The top-level list itself is not tidied.
void tidy(QMenuBar *menu);
void tidy(TMenuState &state, QMenuBar *menu, const Observer &observe = {});

// The passes above work on state (see TMenuState); the QMenuBar forms set
// the menu's flags themselves. observe, when given, hears every decision
// with its reason, in the order the pass makes them.

} // namespace MenuAuthorization

#endif
