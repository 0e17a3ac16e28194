#ifndef OSTREL_ADMIN_ACCOUNTSTATUS_H
#define OSTREL_ADMIN_ACCOUNTSTATUS_H

#include <QFrame>

class QLabel;
class QPushButton;

namespace odb {
class DataSource;
class Store;
class Table;
}

// A strip of the users page about the account in the users list's current
// row: its last successful login, whether it is locked now, and the
// "Desbloquear" button that lifts the lock (recorded in the audit trail).
class TAccountStatus : public QFrame
{
    Q_OBJECT
public:
    // Follows the current row of source (the users table's source).
    TAccountStatus(odb::DataSource *source, odb::Store *store, QWidget *parent = nullptr);

    // Re-reads the state of the current row's account.
    void Refresh();
    // Unlocks the current row's account; shows what was done.
    void sbUnlockUserClick();
    void SetCaptions();

    QLabel *lblLastLogin;
    QLabel *LastLogin;
    QLabel *lblLocked;
    QPushButton *sbUnlockUser;

private:
    QString currentName() const;

    odb::DataSource *m_source;
    odb::Store *m_store;
};

#endif
