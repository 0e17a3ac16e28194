#ifndef OSTREL_ADMIN_AUDITPAGE_H
#define OSTREL_ADMIN_AUDITPAGE_H

#include "admin/ondemandcombobox.h"
#include "store/audittrail.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class TAuditTrailModel;

namespace odb {
class Store;
}

// The administration window's audit page: the events of the store's audit
// trail, newest first, filtered by user, kind and a range of days, and
// exported as the filtered list to a CSV file. The grid reads the trail a
// page at a time as it scrolls (TAuditTrailModel), so the page opens at
// once however long the trail is.
class TAuditPage : public QWidget
{
    Q_OBJECT
public:
    // store is the store of the data module's tables; not owned.
    explicit TAuditPage(odb::Store *store, QWidget *parent = nullptr);

    // The filter the controls describe.
    AuditTrail::Filter CurrentFilter() const;
    // Shows the events of the current filter from the newest on.
    void Refresh();
    // The grid's rows: the events fetched so far, newest first.
    TAuditTrailModel *Model() const { return m_model; }
    // Writes every event of the grid's filter to path as CSV (UTF-8, in
    // AuditCsv's form), reading the trail a page at a time. Returns false,
    // and leaves no partial file, when it cannot.
    bool ExportCsv(const QString &path) const;
    void SetCaptions();

    // Handlers of the buttons; sbExportClick asks for the file name.
    void sbFilterClick();
    void sbExportClick();

    QLabel *lblAuditUser;
    TOnDemandComboBox *cbAuditUser;
    QLabel *lblAuditKind;
    QComboBox *cbAuditKind;
    QCheckBox *cbxAuditFrom;
    QDateEdit *dtpAuditFrom;
    QCheckBox *cbxAuditTo;
    QDateEdit *dtpAuditTo;
    QPushButton *sbFilter;
    QPushButton *sbExport;
    QTableView *gridAudit;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillChoices();

    void FitColumns();

    odb::Store *m_store;
    TAuditTrailModel *m_model;
};

// The catalog text naming an event kind (its code when it has none).
QString AuditKindText(const QString &code);

#endif
