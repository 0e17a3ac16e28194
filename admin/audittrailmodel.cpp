/*
 * Feeds audit events to a table view from m_events, a list that only grows until the next filter.
 * setFilter() empties it and reads the first page, and fetchMore() then adds pages through
 * appendPage() as the view asks for them. m_next carries the place in the trail from one read to
 * the next, and m_atEnd holds fetching back both at the end of the trail and during a read.
 */
#include "admin/audittrailmodel.h"

#include "admin/auditpage.h"
#include "platform/dialogs/dialogservice.h"
#include "store/unknownname.h"

TAuditTrailModel::TAuditTrailModel(odb::Store *store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store)
{
}

void TAuditTrailModel::setFilter(const AuditTrail::Filter &filter)
{
    beginResetModel();
    m_filter = filter;
    m_events.clear();
    m_next = AuditTrail::Position();
    // Until the first page is in, nothing is fetched: an error leaves the
    // model empty instead of retrying at every paint.
    m_atEnd = true;
    // The reset is closed before the store is read, so an error from ReadPage() leaves the views
    // with a consistent empty table.
    endResetModel();
    AuditTrail::Page page = AuditTrail::ReadPage(*m_store, m_filter, PageSize);
    m_atEnd = page.atEnd;
    m_next = page.next;
    // An empty page would ask for rows 0 to -1, which beginInsertRows() does not allow; 200 events
    // give rows 0 to 199.
    if (page.events.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(page.events.size()) - 1);
    m_events = std::move(page.events);
    endInsertRows();
}

void TAuditTrailModel::setColumnTitles(const QStringList &titles)
{
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
}

int TAuditTrailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_events.size());
}

int TAuditTrailModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QString TAuditTrailModel::cellText(const AuditTrail::Event &e, int column)
{
    switch (column) {
    case 0: return e.time.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case 1: return e.workstation;
    case 2: return e.osUser;
    case 3: return UnknownName::display(e.userName);
    case 4: return AuditKindText(e.kind);
    case 5: return e.detail;
    default: return QString();
    }
}

QVariant TAuditTrailModel::data(const QModelIndex &index, int role) const
{
    // Only the row is checked here; an unknown column falls to cellText()'s default and shows
    // nothing.
    if (!index.isValid() || index.row() >= m_events.size())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(m_events.at(index.row()), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant TAuditTrailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // value() yields an empty title for a section without one, as before setColumnTitles() is
    // called.
    if (role == Qt::DisplayRole)
        return m_titles.value(section);
    // Titles sit over their left-aligned values.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool TAuditTrailModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TAuditTrailModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // A view that asks again during the read is refused. If the read throws, the flag stays true
    // until setFilter() is called.
    m_atEnd = true; // until the page is in
    guarded([this] { appendPage(); });
}

void TAuditTrailModel::appendPage()
{
    AuditTrail::Page page = AuditTrail::ReadPage(*m_store, m_filter, PageSize, m_next);
    m_next = page.next;
    if (!page.events.isEmpty()) {
        // With 200 events held and 50 read, the new rows are 200 to 249.
        const int first = int(m_events.size());
        beginInsertRows(QModelIndex(), first, first + int(page.events.size()) - 1);
        m_events.append(page.events);
        endInsertRows();
    }
    // Set after the insertion, so a view reacting to the new rows cannot start a nested fetch.
    m_atEnd = page.atEnd;
}
