#ifndef OSTREL_DB_TABLE_H
#define OSTREL_DB_TABLE_H

#include "platform/db/field.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace odb {

class Database;
class DataSource;

/// A live cursor over one table of a store. The current row is a position in
/// the table's order (its key, or insertion order for keyless tables); every
/// move and read asks SQLite, so the table sees what statements and other
/// processes wrote. Only the current record is buffered; a forward walk
/// (next() after next()) also keeps the rows its last statement read beyond
/// the current one, and uses them only while nothing has been written to the
/// store since (any write of this process drops them at once; a commit of
/// another process is noticed within a millisecond).
///
/// Edits: append()/insert() start a new record, edit() the current one;
/// post() stores, cancel() abandons. Starting a record, moving, or changing
/// the filter first ends a pending edit: a changed record is posted, an
/// unchanged one cancelled.
///
/// Event handlers run synchronously and may throw; EAbort from a before-event
/// cancels the operation silently (the caller sees EAbort). post() runs in one
/// write transaction that includes BeforePost and AfterWrite; remove() in one
/// transaction that includes BeforeDelete.
class Table : public QObject
{
    Q_OBJECT
public:
    /// Inactive: closed. Browse: positioned on a stored row. Edit and Insert: a record being changed or added.
    enum class State { Inactive, Browse, Edit, Insert };
    /// The moments a handler (setHandler()) may run at.
    enum class Event {
        BeforeOpen, AfterOpen, BeforeClose, AfterClose,
        BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
        BeforePost, AfterPost, BeforeCancel, AfterCancel,
        BeforeDelete, AfterDelete, AfterScroll, CalcFields,
        /// post() only: the row is written, its transaction not yet
        /// committed. Work that must change together with the row goes
        /// here; a throw rolls the row back with it.
        AfterWrite
    };
    /// An event handler; it gets the table and may throw.
    using Handler = std::function<void(Table &)>;
    /// How locate() compares text.
    enum LocateOption { NoOptions = 0, CaseInsensitive = 1 };

    /// A closed table bound to nothing.
    explicit Table(QObject *parent = nullptr);
    /// Closes the table (a pending edit is abandoned).
    ~Table() override;

    /// Binding. REQUIRES: closed.
    QString databaseName() const { return m_databaseName; }
    /// Sets the alias of the database the table reads.
    void setDatabaseName(const QString &name);
    /// File name as the system knows it ("users.DB"); its base name selects
    /// the store table without regard to case.
    QString tableName() const { return m_tableName; }
    /// Sets the file name. REQUIRES: closed.
    void setTableName(const QString &name);
    /// The database registered under databaseName(), or nullptr.
    Database *database() const;

    /// Persistent fields, declared before open() in the order grids show them.
    /// With none declared, open() creates one per stored column.
    Field *addField(const QString &name);
    /// Adds a field whose value the CalcFields handler computes.
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    /// Adds a field whose value comes from lookupTable (see Field::setLookup()).
    Field *addLookupField(const QString &name, int size, const QString &keyField,
                          Table *lookupTable, const QString &lookupKeyField,
                          const QString &resultField);
    /// Throws EDBEngineError NotFound for an unknown name; findField returns nullptr.
    Field *fieldByName(const QString &name) const;
    /// The field of that name, or nullptr.
    Field *findField(const QString &name) const;
    /// The fields, in their order.
    QList<Field *> fields() const;

    /// Sets the handler of event (replacing any earlier one; an empty one removes it).
    void setHandler(Event event, Handler handler);

    /// Opens the table on its database's store and moves to the first visible row.
    void open();
    /// Ends a pending edit and closes the table.
    void close();
    /// Whether the table is open.
    bool isOpen() const { return m_state != State::Inactive; }
    /// The table's state.
    State state() const { return m_state; }
    /// Any field of the current edit or insert changed since it began. Values
    /// that the defaults and the AfterInsert/AfterEdit handlers set are part
    /// of the blank record and do not count (they are stored with the row).
    bool isModified() const;

    /// Ordering: "F1;F2" orders by those fields; empty means the primary key
    /// (rowid order for keyless tables).
    QString indexFieldNames() const { return m_indexFieldNames; }
    /// Sets the ordering and stays on the current row.
    void setIndexFieldNames(const QString &names);

    /// Filter text such as "[USER_NAME]<>'master'" or "[PROFILE_ID]=3";
    /// comparisons of a field with a quoted string or a number, joined by AND
    /// or OR, parentheses allowed. Applied only while filtered() is true.
    /// A text the parser cannot read raises EDBEngineError InvalidRequest.
    QString filter() const { return m_filter; }
    /// Sets the filter text (checked at once).
    void setFilter(const QString &filter);
    /// Whether the filter applies.
    bool isFiltered() const { return m_filtered; }
    /// Applies or lifts the filter, then moves to the first visible row.
    void setFiltered(bool filtered);

    /// Master-detail: only rows whose masterFields equal the same-named fields
    /// of masterSource's current row are visible; the table follows the master.
    void setMasterSource(DataSource *source);
    /// The master's data source, or nullptr.
    DataSource *masterSource() const { return m_masterSource; }
    /// The fields ("A;B") linking this table to the master.
    void setMasterFields(const QString &fields);

    /// Moves to the first visible row (movement is within the visible rows).
    void first();
    /// Moves to the last visible row.
    void last();
    /// Moves to the next visible row; sets eof() at the end.
    void next();
    /// Moves to the previous visible row; sets bof() at the start.
    void prior();
    /// Whether a move went past the last row (or no row is visible).
    bool eof() const { return m_eof; }
    /// Whether a move went before the first row (or no row is visible).
    bool bof() const { return m_bof; }
    /// Whether no row is visible.
    bool isEmpty() const;
    /// Whether a visible row lies after the current one: one look-up
    /// along the order, where a count reads every row. Without a current
    /// row, whether any row is visible.
    bool hasNext() const;
    /// Whether a visible row lies before the current one (one look-up);
    /// false without a current row.
    bool hasPrior() const;
    /// How many rows are visible.
    int recordCount() const;
    /// 0-based position among the visible rows; -1 when empty.
    int recNo() const;
    /// Moves to the row at a 0-based position; clamps to the last row.
    void setRecNo(int index);
    /// Re-reads the current row (and its position) from the store.
    void refresh();

    /// Positions on the row whose primary key equals keyValues (exact);
    /// returns false and stays put when there is none.
    bool findKey(const QVariantList &keyValues);
    /// Positions on the first visible row (in table order) whose fields
    /// ("A;B") equal values; returns false and stays put when there is none.
    bool locate(const QString &fieldNames, const QVariantList &values,
                int options = NoOptions);

    /// Starts a new record (the defaults and AfterInsert fill it).
    void append();
    /// The same as append(): a keyed table has one order.
    void insert() { append(); }
    /// Starts editing the current row.
    void edit();
    /// Stores the record being edited or added, in one write transaction with BeforePost and AfterWrite.
    void post();
    /// Abandons the record being edited or added.
    void cancel();
    /// Deletes the current row, in one transaction with BeforeDelete.
    void remove();

    /// Display texts of the given fields on the visible row at index, without
    /// moving the cursor (calculated and lookup fields included). For grids.
    QStringList displayTextsAt(int index, const QList<Field *> &fields);

    /// The visible rows from first on, at most count, as displayTextsAt()
    /// gives each: read by one statement in one read transaction, and each
    /// lookup key looked up once. bookmarks, when given, receives each
    /// row's bookmark(). For grids that show many rows at a time.
    QList<QStringList> displayTextsOfRows(int first, int count, const QList<Field *> &fields,
                                          QList<qint64> *bookmarks = nullptr);

    /// The current row's identity in the store; 0 when there is none.
    qint64 bookmark() const;
    /// Moves to the visible row whose identity is bookmark, reading it by
    /// that identity (however far from the first row it lies). Returns
    /// false and stays put when no such row is visible.
    bool moveToBookmark(qint64 bookmark);

    /// A value that stays equal while the visible rows stay the same: it
    /// changes with the filter, the master's values, any write of this
    /// process and any commit of another. Views compare it to tell a move
    /// of the cursor (rows read before still hold) from a change of rows.
    QVariantList rowSetMark() const;

    /// The data sources bound to this table.
    QList<DataSource *> dataSources() const { return m_dataSources; }

    /// The engine's inside of a table; opaque outside the engine.
    struct Private;

private:
    friend class Field;
    friend class DataSource;
    friend class Database;
    /// Closes without posting or running close events (its database went away).
    void forceClose();
    void masterChanged();
    void endPendingEdit();
    void fire(Event event);
    void emitRecordChanged();
    void emitStateChanged();
    void setState(State state);
    void afterMove(bool found);
    bool seekAfter();
    bool readAhead();
    bool readFirstBatch(int rows);
    bool aheadStillValid();
    bool walkEnded();
    bool takeAhead();
    bool seekBefore();
    void readCurrentOrNeighbour();
    void recalculate();
    std::unique_ptr<Private> d;

    QString m_databaseName;
    QString m_tableName;
    QString m_indexFieldNames;
    QString m_filter;
    bool m_filtered = false;
    DataSource *m_masterSource = nullptr;
    State m_state = State::Inactive;
    bool m_eof = true;
    bool m_bof = true;
    QList<DataSource *> m_dataSources;
};

} // namespace odb

#endif
