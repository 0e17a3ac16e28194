#ifndef OSTREL_ADMIN_COMMANDKEYS_H
#define OSTREL_ADMIN_COMMANDKEYS_H

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>

class QAbstractButton;
class QAction;
class QPoint;
class QWidget;

// Keyboard shortcuts and context menus for command buttons that take no
// focus (page commands, record navigators): the buttons stay out of the tab
// order, and the keyboard reaches them all the same.
//
// A bound key works while its button is shown and enabled, so the same key
// can serve the same command on several pages ("new" on the users page and
// on the profiles page); it presses the button, so it does exactly what a
// click does. The tool tip shown names the key after the button's own tip
// (which stays as set), and so does the button's accessible description.
class TCommandKeys : public QObject
{
    Q_OBJECT
public:
    // The shortcuts work inside window, which owns them.
    explicit TCommandKeys(QWidget *window);

    // Presses button on key. Returns the command's action, for menus.
    QAction *bind(QAbstractButton *button, const QKeySequence &key);
    // A context menu on view offering commands (actions returned by bind);
    // each shows its button's current text and state. Shift+F10 opens it
    // too, at the current item.
    void addContextMenu(QWidget *view, const QList<QAction *> &commands);

    // The key bound to button (empty: none).
    QKeySequence key(const QAbstractButton *button) const;
    // The button's tool tip as it is shown: its text and its key.
    QString tipWithKey(const QAbstractButton *button) const;

    // text with the key appended in parentheses, as tool tips show it.
    static QString withKey(const QString &text, const QKeySequence &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMenu(QWidget *owner, const QList<QAction *> &commands, const QPoint &at);
    void follow(QAbstractButton *button);
    void showKeyInTip(QAbstractButton *button);

    QWidget *m_window;
    QHash<const QAbstractButton *, QAction *> m_actions;
    QHash<QAction *, QAbstractButton *> m_buttons;
};

#endif
