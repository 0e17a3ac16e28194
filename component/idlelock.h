#ifndef OSTREL_COMPONENT_IDLELOCK_H
#define OSTREL_COMPONENT_IDLELOCK_H

#include <QDateTime>
#include <QList>
#include <QDialog>
#include <QPointer>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;
class TOstrel;

// The dialog that covers the host's windows while the session is locked:
// the current user's password, or another user's login.
class TIdleLockDialog : public QDialog
{
    Q_OBJECT
public:
    // Result of "Outro usuário": log in through the normal login.
    static constexpr int OtherUser = 2;

    explicit TIdleLockDialog(const QString &userName, QWidget *parent = nullptr);

    QLabel *lblMessage;
    QLineEdit *Senha;
    QPushButton *OKBtn;
    QPushButton *OtherUserBtn;
};

// Locks the host after IdleLockMinutes without keyboard or mouse input in
// the application. Time comes from SecurityClock, so a test moves the
// clock on and calls CheckIdle() instead of waiting.
class TIdleLock : public QObject
{
    Q_OBJECT
public:
    explicit TIdleLock(TOstrel *owner);
    ~TIdleLock() override;

    void SetMinutes(int minutes);
    int Minutes() const { return m_minutes; }

    // Wrong passwords after which the lock ends the session.
    static constexpr int MaxRefusals = 3;

    // Locks when the idle time has been reached with somebody logged in;
    // returns whether it did (and the lock has been lifted, or the session
    // ended, when it returns).
    bool CheckIdle();
    // Covers the host until the current user's password is given or
    // another user has logged in: every visible top-level window of the
    // application is hidden (a modal one, whose caller waits for its
    // answer, is disabled instead) and comes back as it was on unlock.
    // Cancelling the lock dialog (Escape, closing it), or MaxRefusals wrong
    // passwords in a row, ends the session instead: the host's windows come
    // back with its menu closed, and the component tells why and opens the
    // login (or closes the host, see TOstrel::CloseOnSessionEnd).
    void Lock();
    bool isLocked() const { return m_locked; }
    // The lock dialog while it is shown; nullptr otherwise.
    TIdleLockDialog *Dialog() const { return m_dialog; }
    QDateTime LastInput() const { return m_lastInput; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TOstrel *m_owner;
    int m_minutes = 0;
    QDateTime m_lastInput;
    bool m_locked = false;
    QPointer<TIdleLockDialog> m_dialog;
    // The host windows the lock has hidden or disabled, given back on unlock.
    QList<QPointer<QWidget>> m_hidden;
    QList<QPointer<QWidget>> m_disabled;
    void coverHost();
    void uncoverHost();
    QTimer m_timer;
};

#endif
