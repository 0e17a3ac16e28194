#ifndef OSTREL_ADMIN_AUDITTRAILMODEL_H
#define OSTREL_ADMIN_AUDITTRAILMODEL_H

#include "store/audittrail.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace odb {
class Store;
}

// The audit trail as a read-only table: the events matching a filter,
// newest first, fetched from the store a page at a time as a view scrolls
// to them (canFetchMore()/fetchMore()), so that a trail of any length
// shows at once. Columns: time, workstation, operating-system user, user,
// kind, detail, as the audit page shows them.
class TAuditTrailModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Events read by one fetch.
    static constexpr int PageSize = 200;
    static constexpr int Columns = 6;

    // store is not owned. The model starts empty: setFilter() reads.
    explicit TAuditTrailModel(odb::Store *store, QObject *parent = nullptr);

    // Drops the rows and reads the first page of filter's events. Engine
    // errors propagate; the model is then empty and fetches nothing more.
    void setFilter(const AuditTrail::Filter &filter);
    AuditTrail::Filter filter() const { return m_filter; }
    // The event shown in row. REQUIRES: 0 <= row < rowCount().
    const AuditTrail::Event &event(int row) const { return m_events.at(row); }
    void setColumnTitles(const QStringList &titles);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // Reads the next page. Views call it from the event loop: an engine
    // error goes to the error display and ends the fetching.
    void fetchMore(const QModelIndex &parent) override;

    // The text of a cell, as the view shows it.
    static QString cellText(const AuditTrail::Event &event, int column);

private:
    void appendPage();

    odb::Store *m_store;
    AuditTrail::Filter m_filter;
    QList<AuditTrail::Event> m_events;
    AuditTrail::Position m_next;
    bool m_atEnd = true;
    QStringList m_titles;
};

#endif
