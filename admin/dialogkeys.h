#ifndef OSTREL_ADMIN_DIALOGKEYS_H
#define OSTREL_ADMIN_DIALOGKEYS_H

class QDialog;
class QKeyEvent;
class QWidget;

// Shared behaviour of the two small data-entry dialogs.
namespace DialogKeys {

// The dialog's frame: fixed client size, single border, only the close
// box.
void setFixedFrame(QDialog *dialog, int width, int height);
// Fixes the frame again at the size the dialog's layout asks for with its
// texts, never below width by height.
void fitFrame(QDialog *dialog, int width, int height);
// Centres the dialog on the screen it is shown on.
void centre(QDialog *dialog);
// Lets dialog filter the key events of every control it holds, so it sees
// each key before the focused control does.
void watchKeys(QDialog *dialog);
// Enter and Return move the focus to the next control in tab order, like
// Tab; returns true when key was one of them.
bool enterMovesFocus(QDialog *dialog, QKeyEvent *key);

} // namespace DialogKeys

#endif
