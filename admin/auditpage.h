#ifndef OSTREL_ADMIN_AUDITPAGE_H
#define OSTREL_ADMIN_AUDITPAGE_H

#include "store/audittrail.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace odb {
class Store;
}

// The administration window's audit page: the events of the store's audit
// trail, newest first, filtered by user, kind and a range of days, and
// exported as the filtered list to a CSV file.
class TAuditPage : public QWidget
{
    Q_OBJECT
public:
    // store is the store of the data module's tables; not owned.
    explicit TAuditPage(odb::Store *store, QWidget *parent = nullptr);

    // The filter the controls describe.
    AuditTrail::Filter CurrentFilter() const;
    // Reads the events of the current filter into the grid.
    void Refresh();
    // The events the grid shows, newest first.
    const QList<AuditTrail::Event> &Events() const { return m_events; }
    // Writes the grid's events to path as CSV (UTF-8, in AuditCsv's form).
    // Returns false, and leaves no partial file, when it cannot.
    bool ExportCsv(const QString &path) const;
    void SetCaptions();

    // Handlers of the buttons; sbExportClick asks for the file name.
    void sbFilterClick();
    void sbExportClick();

    QLabel *lblAuditUser;
    QComboBox *cbAuditUser;
    QLabel *lblAuditKind;
    QComboBox *cbAuditKind;
    QCheckBox *cbxAuditFrom;
    QDateEdit *dtpAuditFrom;
    QCheckBox *cbxAuditTo;
    QDateEdit *dtpAuditTo;
    QPushButton *sbFilter;
    QPushButton *sbExport;
    QTableWidget *gridAudit;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillChoices();

    odb::Store *m_store;
    QList<AuditTrail::Event> m_events;
};

// The catalog text naming an event kind (its code when it has none).
QString AuditKindText(const QString &code);

#endif
