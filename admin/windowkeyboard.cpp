#include "admin/windowkeyboard.h"

#include <QPushButton>
#include <QWidget>

namespace WindowKeyboard {

void dropDefaultButtons(QWidget *window)
{
    // Walked when the window is shown, so buttons any page added after the
    // window was built are included.
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

} // namespace WindowKeyboard
