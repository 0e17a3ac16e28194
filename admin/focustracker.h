#ifndef OSTREL_ADMIN_FOCUSTRACKER_H
#define OSTREL_ADMIN_FOCUSTRACKER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Raises enter and exit steps of areas of one window (pages, page
// controls) as the window's focused control moves in or out of them.
// Only moves between two controls of the window count: focus going to a
// message box or another window and coming back is neither an exit nor an
// entry, since the window's own focused control has not changed.
// Exits run before entries, inner areas exit first and enter last.
class TFocusTracker : public QObject
{
    Q_OBJECT
public:
    using Step = std::function<void()>;

    explicit TFocusTracker(QWidget *window);

    // Either step may be empty. Steps run through the error display guard.
    void watch(QWidget *area, Step enter, Step exit);

    // Stops raising steps for good (the window is going away).
    void stop();

    // The window's focused control as last seen.
    QWidget *current() const { return m_current; }

private:
    struct Area {
        QPointer<QWidget> widget;
        int depth;
        Step enter;
        Step exit;
    };
    void onFocusChanged(QWidget *old, QWidget *now);
    static bool inside(const QWidget *area, const QWidget *widget);

    QWidget *m_window;
    QPointer<QWidget> m_current;
    QList<Area> m_areas;
    QMetaObject::Connection m_connection;
};

#endif
