#ifndef OSTREL_DBCTRLS_DBGRID_H
#define OSTREL_DBCTRLS_DBGRID_H

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include <QStringList>
#include <QTableView>

namespace odb {
class DataSource;
class Field;
class Table;
}

// The rows of a data source's table as a read-only model: one row per
// visible record (rowCount = recordCount), one column per listed field,
// texts as the fields display them. The vertical header marks the current
// record: ">" browsing, "I" editing, "*" inserting; to assistive tools
// each row header gives the row's number.
class DBGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DBGridModel(QObject *parent = nullptr);

    odb::DataSource *dataSource() const { return m_source; }
    void setDataSource(odb::DataSource *source);
    odb::Table *table() const;

    // Columns; with none listed, every field of the table shows under its
    // display label. Returns the new column's index.
    int addColumn(const QString &fieldName, const QString &title = QString());
    void clearColumns();
    int columnCountListed() const { return m_columns.size(); }
    QString columnField(int column) const;
    void setColumnTitle(int column, const QString &title);
    QString columnTitle(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Re-reads everything from the table.
    void reload();
    // Reads the rows from first on (at most count) that are not held yet,
    // in one statement.
    void preload(int first, int count);
    // The row of the table's current record (-1: none), as last learnt.
    int currentRow() const { return m_currentRow; }
    // The table's bookmark of a row read before; 0 when it is not held.
    qint64 bookmarkAt(int row) const { return m_bookmarks.value(row); }

signals:
    // The table's current record moved or was reloaded; row is its index.
    void currentRecordChanged(int row);

private:
    struct Column {
        QString fieldName;
        QString title;
    };
    QList<odb::Field *> shownFields() const;
    // Numbers align right, everything else left; headers like their values.
    Qt::Alignment columnAlignment(int column) const;
    void onDataChanged(odb::Field *field);

    QPointer<odb::DataSource> m_source;
    QMetaObject::Connection m_dataConn;
    QMetaObject::Connection m_stateConn;
    // The rows read from the table are held until its rows change (see
    // odb::Table::rowSetMark()); a move of its cursor keeps them.
    void readRows(int first, int count);
    void clearRows();
    void followMove(bool rowChanged);
    void takeCurrentRecord();
    void onStateChanged();

    QList<Column> m_columns;
    int m_rows = 0;
    int m_currentRow = -1;
    odb::Table::State m_state = odb::Table::State::Inactive;
    QVariantList m_mark;
    QHash<int, QStringList> m_cache;
    QHash<int, qint64> m_bookmarks;
    QHash<qint64, int> m_rowOfBookmark;
};

// A read-only grid over a data source: whole-row selection, one selected
// row that is always the table's current record. Selecting a row moves the
// table there; moving the table moves the selection.
//
// Columns fit their contents once per change of the rows (a load, a post,
// a filter) and of the titles, not when the cursor moves: each column is
// as wide as its widest value among the first FitRows rows (read in one
// statement) or its title, so none is cut, and the last one takes the
// width left over (so no empty band remains). When the contents are wider
// than the grid, a horizontal scroll bar shows.
//
// Tab and Shift+Tab move the focus out of the grid; the arrow keys move
// between rows.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    DBGridModel *gridModel() const { return m_model; }
    odb::DataSource *dataSource() const { return m_model->dataSource(); }
    void setDataSource(odb::DataSource *source) { m_model->setDataSource(source); }
    int addColumn(const QString &fieldName, const QString &title = QString())
    { return m_model->addColumn(fieldName, title); }
    void setColumnTitle(int column, const QString &title) { m_model->setColumnTitle(column, title); }
    QString columnTitle(int column) const { return m_model->columnTitle(column); }

    // The grid's text, for checks and tools: one line per row, cells joined
    // by "|", the current row prefixed with ">" and others with " ".
    QString toText() const;

    // Rows measured when the columns fit their contents.
    static constexpr int FitRows = 1000;

    // Fits the columns to their contents now (see the class comment).
    void fitColumns();
    // The width the grid needs to show every column at its fitted width
    // without a horizontal scroll bar: columns, row header, frame and, when
    // it shows, the vertical scroll bar.
    int contentWidth() const;

signals:
    // The columns were fitted to their contents again.
    void columnsFitted();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitLater();
    void stretchLastColumn();
    int contentWidthOfColumn(int column, int rows) const;

    void followTable(int row);
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);

    DBGridModel *m_model;
    bool m_syncing = false;
    bool m_fitPending = false;
    // Each column's content width as last fitted.
    QList<int> m_contentWidths;
};

#endif
