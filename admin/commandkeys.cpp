#include "admin/commandkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QWidget>

namespace {

// The view whose viewport owner is (owner itself when it is no viewport).
QWidget *ownerView(QWidget *owner)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(owner->parentWidget());
    return area && area->viewport() == owner ? area : owner;
}

} // namespace

TCommandKeys::TCommandKeys(QWidget *window) : QObject(window), m_window(window) {}

QAction *TCommandKeys::bind(QAbstractButton *button, const QKeySequence &key)
{
    auto *action = new QAction(button->text(), m_window);
    action->setObjectName(button->objectName() + QStringLiteral("Key"));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    m_window->addAction(action);
    m_actions.insert(button, action);
    m_buttons.insert(action, button);
    // click() does nothing on a disabled button, and the button's own
    // handler runs as for a mouse click.
    connect(action, &QAction::triggered, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
    button->installEventFilter(this);
    follow(button);
    showKeyInTip(button);
    return action;
}

QKeySequence TCommandKeys::key(const QAbstractButton *button) const
{
    const QAction *action = m_actions.value(button);
    return action ? action->shortcut() : QKeySequence();
}

QString TCommandKeys::withKey(const QString &text, const QKeySequence &key)
{
    const QString keyText = key.toString(QKeySequence::NativeText);
    if (keyText.isEmpty() || text.endsWith(QStringLiteral(" (") + keyText + QLatin1Char(')')))
        return text;
    return text.isEmpty() ? keyText : text + QStringLiteral(" (") + keyText + QLatin1Char(')');
}

void TCommandKeys::addContextMenu(QWidget *view, const QList<QAction *> &commands)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // An item view reports the place in its viewport's coordinates.
    auto *area = qobject_cast<QAbstractScrollArea *>(view);
    QWidget *surface = area ? area->viewport() : view;
    connect(view, &QWidget::customContextMenuRequested, view,
            [this, surface, commands](const QPoint &at) {
                showMenu(surface, commands, surface->mapToGlobal(at));
            });
    // Shift+F10 opens it from the keyboard, at the current item.
    auto *key = new QAction(view);
    key->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    key->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(key);
    connect(key, &QAction::triggered, view, [this, view, surface, commands] {
        QPoint at = surface->rect().center();
        if (auto *items = qobject_cast<QAbstractItemView *>(view)) {
            const QRect current = items->visualRect(items->currentIndex());
            if (current.isValid())
                at = current.center();
        }
        showMenu(surface, commands, surface->mapToGlobal(at));
    });
}

void TCommandKeys::showMenu(QWidget *owner, const QList<QAction *> &commands, const QPoint &at)
{
    QMenu menu(owner);
    menu.setObjectName(QStringLiteral("CommandMenu"));
    for (QAction *action : commands) {
        QAbstractButton *button = m_buttons.value(action);
        if (!button || !button->isVisible())
            continue;
        // The menu speaks as the button does now (captions change with
        // the catalog and with the sub-page).
        action->setText(button->text());
        follow(button);
        menu.addAction(action);
    }
    // The view's own actions (such as a tree's explanation) come after the
    // commands.
    bool separated = false;
    for (QAction *own : owner->actions() + ownerView(owner)->actions()) {
        if (m_buttons.contains(own) || own->text().isEmpty() || menu.actions().contains(own))
            continue;
        if (!separated && !menu.actions().isEmpty())
            menu.addSeparator();
        separated = true;
        menu.addAction(own);
    }
    if (!menu.actions().isEmpty())
        menu.exec(at);
}

// A key works only while its button could be clicked: shown (its page is
// the current one) and enabled. Two buttons sharing a key are then never
// both live.
void TCommandKeys::follow(QAbstractButton *button)
{
    if (QAction *action = m_actions.value(button))
        action->setEnabled(button->isEnabled() && button->isVisible());
}

QString TCommandKeys::tipWithKey(const QAbstractButton *button) const
{
    return withKey(button->toolTip(), key(button));
}

// The tool tip keeps its own text (the catalog's); the key is added where
// it is shown, and assistive tools read both as the description.
void TCommandKeys::showKeyInTip(QAbstractButton *button)
{
    button->setAccessibleDescription(tipWithKey(button));
}

bool TCommandKeys::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button)
        return false;
    switch (event->type()) {
    case QEvent::ToolTipChange:
        showKeyInTip(button);
        break;
    case QEvent::ToolTip:
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tipWithKey(button),
                           button);
        return true;
    case QEvent::EnabledChange:
    case QEvent::Show:
    case QEvent::Hide:
        follow(button);
        break;
    default:
        break;
    }
    return false;
}
