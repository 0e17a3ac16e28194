#include "platform/dbctrls/dbgrid.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"

#include <QHeaderView>
#include <QScrollBar>

DBGridModel::DBGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DBGridModel::setDataSource(odb::DataSource *source)
{
    disconnect(m_dataConn);
    disconnect(m_stateConn);
    m_source = source;
    if (source) {
        m_dataConn = connect(source, &odb::DataSource::dataChanged, this,
                             &DBGridModel::onDataChanged);
        m_stateConn = connect(source, &odb::DataSource::stateChanged, this,
                              &DBGridModel::reload);
    }
    reload();
}

odb::Table *DBGridModel::table() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

int DBGridModel::addColumn(const QString &fieldName, const QString &title)
{
    beginResetModel();
    m_columns.append({fieldName, title});
    m_cache.clear();
    endResetModel();
    return m_columns.size() - 1;
}

void DBGridModel::clearColumns()
{
    beginResetModel();
    m_columns.clear();
    m_cache.clear();
    endResetModel();
}

QString DBGridModel::columnField(int column) const
{
    if (column >= 0 && column < m_columns.size())
        return m_columns[column].fieldName;
    const QList<odb::Field *> fields = shownFields();
    return column >= 0 && column < fields.size() ? fields[column]->fieldName() : QString();
}

void DBGridModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString DBGridModel::columnTitle(int column) const
{
    if (column >= 0 && column < m_columns.size() && !m_columns[column].title.isEmpty())
        return m_columns[column].title;
    const QList<odb::Field *> fields = shownFields();
    if (column >= 0 && column < fields.size() && fields[column])
        return fields[column]->displayLabel();
    return column >= 0 && column < m_columns.size() ? m_columns[column].fieldName : QString();
}

QList<odb::Field *> DBGridModel::shownFields() const
{
    odb::Table *t = table();
    if (!t || !t->isOpen())
        return {};
    if (m_columns.isEmpty())
        return t->fields();
    QList<odb::Field *> fields;
    for (const Column &c : m_columns)
        fields << t->findField(c.fieldName);
    return fields;
}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DBGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_columns.isEmpty() ? int(shownFields().size()) : int(m_columns.size());
}

Qt::Alignment DBGridModel::columnAlignment(int column) const
{
    const QList<odb::Field *> fields = shownFields();
    odb::Field *field = column >= 0 && column < fields.size() ? fields[column] : nullptr;
    const bool number = field
        && (field->dataType() == odb::FieldType::SmallInt
            || field->dataType() == odb::FieldType::Integer);
    return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole && index.isValid())
        return int(columnAlignment(index.column()));
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows)
        return {};
    auto it = m_cache.find(index.row());
    if (it == m_cache.end()) {
        QStringList texts;
        guarded([&] {
            QList<odb::Field *> fields;
            for (odb::Field *f : shownFields())
                if (f)
                    fields << f;
            const QStringList read = table()->displayTextsAt(index.row(), fields);
            int r = 0;
            for (odb::Field *f : shownFields())
                texts << (f ? read.value(r++) : QString());
        });
        it = m_cache.insert(index.row(), texts);
    }
    return it->value(index.column());
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal)
        return int(columnAlignment(section));
    // Assistive tools name a row by its number, not by the marker drawn
    // in its header; the current row is told by its selection.
    if (role == Qt::AccessibleTextRole && orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return columnTitle(section);
    odb::Table *t = table();
    if (!t || !t->isOpen() || t->recNo() != section)
        return QString();
    switch (t->state()) {
    case odb::Table::State::Edit: return QStringLiteral("I");
    case odb::Table::State::Insert: return QStringLiteral("*");
    default: return QStringLiteral(">");
    }
}

void DBGridModel::reload()
{
    beginResetModel();
    m_cache.clear();
    m_rows = 0;
    odb::Table *t = table();
    if (t && t->isOpen())
        guarded([&] { m_rows = t->recordCount(); });
    endResetModel();
    int row = -1;
    if (t && t->isOpen())
        guarded([&] { row = t->recNo(); });
    emit currentRecordChanged(row);
}

void DBGridModel::onDataChanged(odb::Field *field)
{
    odb::Table *t = table();
    if (field && t && t->isOpen()) {
        // One field of the current record: only its row needs reading again.
        const int row = t->recNo();
        m_cache.remove(row);
        if (row >= 0 && row < m_rows) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            return;
        }
    }
    reload();
}

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DBGridModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab and Shift+Tab leave the grid for the next control, as they leave
    // any other; the arrows move inside it. Moving from cell to cell by Tab
    // would trap the keyboard and, row by row, move the table as well.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_model, &DBGridModel::currentRecordChanged, this, &DBGrid::followTable);
    // A title set after the layout (captions come at activation) and every
    // load fit the columns again, so that none is cut.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation) {
                if (orientation == Qt::Horizontal)
                    fitLater();
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::fitLater);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DBGrid::fitLater);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DBGrid::onCurrentRowChanged);
}

void DBGrid::followTable(int row)
{
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex index = m_model->index(row, qMax(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clear();
    }
    m_syncing = false;
}

void DBGrid::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    if (m_syncing || !current.isValid())
        return;
    odb::Table *t = m_model->table();
    if (!t || !t->isOpen())
        return;
    // Moving may store a pending edit and fail; the grid then goes back to
    // the row the table stayed on.
    const bool ok = guarded([&] {
        if (t->recNo() != current.row())
            t->setRecNo(current.row());
    });
    if (!ok)
        m_model->reload();
}

// Fitting reads the values of the rows it measures, so a hidden grid waits
// until it is shown, and changes that come in a burst fit once.
void DBGrid::fitLater()
{
    if (!isVisible()) {
        m_fitPending = true;
        return;
    }
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_fitPending && isVisible())
            fitColumns();
    }, Qt::QueuedConnection);
}

void DBGrid::fitColumns()
{
    m_fitPending = false;
    QHeaderView *header = horizontalHeader();
    m_contentWidths.clear();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The header's hint covers the title and the sort marker; the
        // view's covers the values of the rows it measures.
        const int width = qMax(sizeHintForColumn(c), header->sectionSizeHint(c));
        m_contentWidths.append(width);
        header->resizeSection(c, width);
    }
    stretchLastColumn();
    emit columnsFitted();
}

int DBGrid::contentWidth() const
{
    int width = 2 * frameWidth();
    for (int content : m_contentWidths)
        width += content;
    if (verticalHeader()->isVisible())
        width += verticalHeader()->width();
    if (verticalScrollBar()->isVisible())
        width += verticalScrollBar()->width();
    return width;
}

void DBGrid::stretchLastColumn()
{
    if (m_contentWidths.isEmpty() || m_contentWidths.size() != m_model->columnCount())
        return;
    int used = 0;
    for (int c = 0; c + 1 < m_contentWidths.size(); ++c)
        used += m_contentWidths.at(c);
    const int last = int(m_contentWidths.size()) - 1;
    const int room = viewport()->width() - used;
    horizontalHeader()->resizeSection(last, qMax(m_contentWidths.at(last), room));
}

void DBGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    if (m_fitPending) {
        m_fitPending = false;
        fitLater();
    }
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    stretchLastColumn();
}

QString DBGrid::toText() const
{
    QStringList lines;
    odb::Table *t = m_model->table();
    const int current = t && t->isOpen() ? t->recNo() : -1;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_model->columnCount(); ++c)
            cells << m_model->data(m_model->index(r, c)).toString();
        lines << (r == current ? QStringLiteral(">") : QStringLiteral(" ")) + cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}
