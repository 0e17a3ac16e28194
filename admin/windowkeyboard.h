#ifndef OSTREL_ADMIN_WINDOWKEYBOARD_H
#define OSTREL_ADMIN_WINDOWKEYBOARD_H

class QWidget;

// How the administration window behaves for a keyboard: which keys reach
// which control. The window's pages use these after they are laid out.
namespace WindowKeyboard {

// No push button inside window is pressed by Enter: Enter in a field stays
// in the field (or reaches the field's own dialog) instead of running a
// command the administrator did not choose. The window has no OK button of
// its own, so none of its buttons is a default one.
void dropDefaultButtons(QWidget *window);

} // namespace WindowKeyboard

#endif
