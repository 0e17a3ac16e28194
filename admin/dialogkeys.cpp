/*
 * Sizes and places dialogs and makes Enter walk through their controls. watchKeys() reaches just
 * the controls that exist when it is called, so the dialog must be built first; its event filter
 * can then hand keys to enterMovesFocus().
 */
#include "admin/dialogkeys.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>

namespace DialogKeys {

void setFixedFrame(QDialog *dialog, int width, int height)
{
    // setWindowFlags() hides a visible window, so this belongs before the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint
                           | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}

void fitFrame(QDialog *dialog, int width, int height)
{
    // Activating the layout brings the size hint up to date with changed texts. A hint of 300 by
    // 120 with a minimum of 280 by 150 gives 300 by 150.
    if (QLayout *layout = dialog->layout())
        layout->activate();
    dialog->setFixedSize(dialog->sizeHint().expandedTo(QSize(width, height)));
}

void centre(QDialog *dialog)
{
    QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    dialog->move(frame.topLeft());
}

void watchKeys(QDialog *dialog)
{
    const auto controls = dialog->findChildren<QWidget *>();
    for (QWidget *control : controls)
        control->installEventFilter(dialog);
}

bool enterMovesFocus(QDialog *dialog, QKeyEvent *key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget *focused = dialog->focusWidget();
    QWidget *next = focused ? focused->nextInFocusChain() : nullptr;
    // Skip what cannot take the focus from the keyboard (labels, disabled
    // controls), as Tab does.
    while (next && next != focused
           && (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled()
               || !next->isVisibleTo(dialog) || next->focusProxy()))
        next = next->nextInFocusChain();
    if (next && next != focused)
        next->setFocus(Qt::TabFocusReason);
    // True even when no other control could take the focus.
    return true;
}

} // namespace DialogKeys
