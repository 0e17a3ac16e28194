#ifndef OSTREL_ADMIN_FACTORSTATUS_H
#define OSTREL_ADMIN_FACTORSTATUS_H

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;

namespace odb {
class DataSource;
class Store;
}

// A strip of the users page about the second factor of the account in the
// users list's current row: whether it is enrolled, and the "Redefinir
// segundo fator" button that removes its enrolment (the person enrols
// again at the next login; recorded in the audit trail). It also holds the
// site setting that makes the superuser (who has no profile, nor a row in
// the list) give a code too; only the superuser may change it.
class TFactorStatus : public QFrame
{
    Q_OBJECT
public:
    // Follows the current row of source (the users table's source).
    TFactorStatus(odb::DataSource *source, odb::Store *store, QWidget *parent = nullptr);

    // Re-reads the enrolment of the current row's account.
    void Refresh();
    // Asks, then resets the current row's account; shows what was done.
    void sbResetFactorClick();
    // Stores the superuser's requirement as the box now shows it.
    void cbxSuperuserFactorClick();
    void SetCaptions();

    QLabel *lblFactor;
    QLabel *FactorState;
    QCheckBox *cbxSuperuserFactor;
    QPushButton *sbResetFactor;

private:
    // The current row's account; false when there is none.
    bool currentAccount(int *userId, QString *name) const;

    odb::DataSource *m_source;
    odb::Store *m_store;
};

#endif
