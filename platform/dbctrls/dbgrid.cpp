#include "platform/dbctrls/dbgrid.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"

#include <QAbstractItemDelegate>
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
                              &DBGridModel::onStateChanged);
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
    clearRows();
    endResetModel();
    return m_columns.size() - 1;
}

void DBGridModel::clearColumns()
{
    beginResetModel();
    m_columns.clear();
    clearRows();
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

// Rows a grid reads at a time when it needs one it does not hold: a screen
// or two, in one statement.
static constexpr int BlockRows = 64;

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole && index.isValid())
        return int(columnAlignment(index.column()));
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows)
        return {};
    auto it = m_cache.constFind(index.row());
    if (it == m_cache.constEnd()) {
        // Reading rows is not a change of the model: the held rows are a
        // cache of what the table holds.
        auto *self = const_cast<DBGridModel *>(this);
        const int first = index.row() - index.row() % BlockRows;
        guarded([&] { self->readRows(first, BlockRows); });
        it = m_cache.constFind(index.row());
        if (it == m_cache.constEnd())
            it = self->m_cache.insert(index.row(), QStringList());
    }
    return it->value(index.column());
}

void DBGridModel::preload(int first, int count)
{
    first = qMax(0, first);
    count = qMin(count, m_rows - first);
    // Only the part not held yet is read: from its first missing row to
    // its last.
    while (count > 0 && m_cache.contains(first)) {
        ++first;
        --count;
    }
    while (count > 0 && m_cache.contains(first + count - 1))
        --count;
    if (count > 0)
        guarded([&] { readRows(first, count); });
}

void DBGridModel::readRows(int first, int count)
{
    odb::Table *t = table();
    if (!t || !t->isOpen())
        return;
    const QList<odb::Field *> fields = shownFields();
    QList<qint64> bookmarks;
    const QList<QStringList> rows = t->displayTextsOfRows(first, count, fields, &bookmarks);
    for (int i = 0; i < rows.size(); ++i) {
        m_cache.insert(first + i, rows.at(i));
        m_bookmarks.insert(first + i, bookmarks.at(i));
        m_rowOfBookmark.insert(bookmarks.at(i), first + i);
    }
}

// The current row's texts from the table's record, which is there already
// (with any pending edit): no statement, wherever the row lies.
void DBGridModel::takeCurrentRecord()
{
    odb::Table *t = table();
    if (!t || !t->isOpen() || m_currentRow < 0 || m_currentRow >= m_rows || t->bookmark() == 0) {
        m_cache.remove(m_currentRow);
        return;
    }
    QStringList texts;
    for (odb::Field *f : shownFields())
        texts << (f ? f->displayText() : QString());
    m_cache.insert(m_currentRow, texts);
}

void DBGridModel::clearRows()
{
    m_cache.clear();
    m_bookmarks.clear();
    m_rowOfBookmark.clear();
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
    if (!t || !t->isOpen() || m_currentRow != section)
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
    clearRows();
    m_rows = 0;
    m_currentRow = -1;
    m_mark.clear();
    odb::Table *t = table();
    m_state = t && t->isOpen() ? t->state() : odb::Table::State::Inactive;
    if (t && t->isOpen()) {
        guarded([&] {
            m_mark = t->rowSetMark();
            m_rows = t->recordCount();
            m_currentRow = t->recNo();
        });
    }
    endResetModel();
    emit currentRecordChanged(m_currentRow);
}

// Editing a stored row changes neither the rows nor their order until it
// is stored: only the row and its marker are drawn again. Adding a row,
// and everything else, reads the table again.
void DBGridModel::onStateChanged()
{
    odb::Table *t = table();
    const odb::Table::State state = t && t->isOpen() ? t->state() : odb::Table::State::Inactive;
    const bool editing = state == odb::Table::State::Edit || state == odb::Table::State::Browse;
    const bool wasEditing = m_state == odb::Table::State::Edit || m_state == odb::Table::State::Browse;
    m_state = state;
    if (editing && wasEditing) {
        QVariantList mark;
        if (guarded([&] { mark = t->rowSetMark(); }) && mark == m_mark) {
            followMove(true);
            return;
        }
    }
    reload();
}

// The cursor moved over the same rows: only the marker of the current row
// moves. A row read before is known by its bookmark; another is counted.
// With rowChanged (an edit began or ended) the current row is read again.
void DBGridModel::followMove(bool rowChanged)
{
    odb::Table *t = table();
    const int before = m_currentRow;
    if (rowChanged)
        m_cache.remove(before);
    const auto known = m_rowOfBookmark.constFind(t->bookmark());
    if (known != m_rowOfBookmark.constEnd())
        m_currentRow = *known;
    else if (!guarded([&] { m_currentRow = t->recNo(); }))
        m_currentRow = -1;
    if (rowChanged)
        takeCurrentRecord();
    for (int row : {before, m_currentRow}) {
        if (row >= 0 && row < m_rows) {
            emit headerDataChanged(Qt::Vertical, row, row);
            if (rowChanged)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
    emit currentRecordChanged(m_currentRow);
}

void DBGridModel::onDataChanged(odb::Field *field)
{
    odb::Table *t = table();
    if (field && t && t->isOpen()) {
        // One field of the current record: its row shows the record.
        const int row = m_currentRow;
        takeCurrentRecord();
        if (row >= 0 && row < m_rows) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            return;
        }
    }
    if (!field && t && t->isOpen() && t->state() != odb::Table::State::Insert) {
        QVariantList mark;
        if (guarded([&] { mark = t->rowSetMark(); }) && mark == m_mark) {
            followMove(t->state() == odb::Table::State::Edit);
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
    // A row read before is reached by its bookmark, whatever its position;
    // another by its position.
    const bool ok = guarded([&] {
        if (m_model->currentRow() == current.row() && t->bookmark() != 0)
            return;
        const qint64 bookmark = m_model->bookmarkAt(current.row());
        if (bookmark == 0 || !t->moveToBookmark(bookmark))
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
    // The rows measured are read at once, in one statement; on a long list
    // that is noticeable, so the cursor says so.
    const BusyCursor busy;
    const int rows = qMin(m_model->rowCount(), FitRows);
    m_model->preload(0, rows);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The header's hint covers the title and the sort marker.
        const int width = qMax(contentWidthOfColumn(c, rows), header->sectionSizeHint(c));
        m_contentWidths.append(width);
        header->resizeSection(c, width);
    }
    stretchLastColumn();
    emit columnsFitted();
}

// The widest value of a column among the first rows, as the delegate draws it.
int DBGrid::contentWidthOfColumn(int column, int rows) const
{
    QStyleOptionViewItem option;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    initViewItemOption(&option);
#else
    option = viewOptions();
#endif
    QAbstractItemDelegate *delegate = itemDelegateForColumn(column);
    if (!delegate)
        delegate = itemDelegate();
    int width = 0;
    for (int r = 0; r < rows; ++r)
        width = qMax(width, delegate->sizeHint(option, m_model->index(r, column)).width());
    // The grid line, as the view's own hint counts it.
    return showGrid() ? width + 1 : width;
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
