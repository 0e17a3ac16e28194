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

// A live cursor over one table of a store. The current row is a position in
// the table's order (its key, or insertion order for keyless tables); every
// move and read asks SQLite, so the table sees what statements and other
// processes wrote. Only the current record is buffered; a forward walk
// (next() after next()) also keeps the rows its last statement read beyond
// the current one, and uses them only while nothing has been written to the
// store since (any write of this process drops them at once; a commit of
// another process is noticed within a millisecond).
//
// Edits: append()/insert() start a new record, edit() the current one;
// post() stores, cancel() abandons. Starting a record, moving, or changing
// the filter first ends a pending edit: a changed record is posted, an
// unchanged one cancelled.
//
// Event handlers run synchronously and may throw; EAbort from a before-event
// cancels the operation silently (the caller sees EAbort). post() runs in one
// write transaction that includes BeforePost and AfterWrite; remove() in one
// transaction that includes BeforeDelete.
class Table : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class Event {
        BeforeOpen, AfterOpen, BeforeClose, AfterClose,
        BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
        BeforePost, AfterPost, BeforeCancel, AfterCancel,
        BeforeDelete, AfterDelete, AfterScroll, CalcFields,
        // post() only: the row is written, its transaction not yet
        // committed. Work that must change together with the row goes
        // here; a throw rolls the row back with it.
        AfterWrite
    };
    using Handler = std::function<void(Table &)>;
    enum LocateOption { NoOptions = 0, CaseInsensitive = 1 };

    explicit Table(QObject *parent = nullptr);
    ~Table() override;

    // Binding. REQUIRES: closed.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    // File name as the system knows it ("users.DB"); its base name selects
    // the store table without regard to case.
    QString tableName() const { return m_tableName; }
    void setTableName(const QString &name);
    Database *database() const;

    // Persistent fields, declared before open() in the order grids show them.
    // With none declared, open() creates one per stored column.
    Field *addField(const QString &name);
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field *addLookupField(const QString &name, int size, const QString &keyField,
                          Table *lookupTable, const QString &lookupKeyField,
                          const QString &resultField);
    // Throws EDBEngineError NotFound for an unknown name; findField returns nullptr.
    Field *fieldByName(const QString &name) const;
    Field *findField(const QString &name) const;
    QList<Field *> fields() const;

    void setHandler(Event event, Handler handler);

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Any field of the current edit or insert changed since it began. Values
    // that the defaults and the AfterInsert/AfterEdit handlers set are part
    // of the blank record and do not count (they are stored with the row).
    bool isModified() const;

    // Ordering: "F1;F2" orders by those fields; empty means the primary key
    // (rowid order for keyless tables).
    QString indexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString &names);

    // Filter text such as "[USER_NAME]<>'master'" or "[PROFILE_ID]=3";
    // comparisons of a field with a quoted string or a number, joined by AND
    // or OR, parentheses allowed. Applied only while filtered() is true.
    // A text the parser cannot read raises EDBEngineError InvalidRequest.
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool isFiltered() const { return m_filtered; }
    void setFiltered(bool filtered);

    // Master-detail: only rows whose masterFields equal the same-named fields
    // of masterSource's current row are visible; the table follows the master.
    void setMasterSource(DataSource *source);
    DataSource *masterSource() const { return m_masterSource; }
    void setMasterFields(const QString &fields);

    // Movement within the visible rows.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recordCount() const;
    // 0-based position among the visible rows; -1 when empty.
    int recNo() const;
    // Moves to the row at a 0-based position; clamps to the last row.
    void setRecNo(int index);
    // Re-reads the current row (and its position) from the store.
    void refresh();

    // Positions on the row whose primary key equals keyValues (exact);
    // returns false and stays put when there is none.
    bool findKey(const QVariantList &keyValues);
    // Positions on the first visible row (in table order) whose fields
    // ("A;B") equal values; returns false and stays put when there is none.
    bool locate(const QString &fieldNames, const QVariantList &values,
                int options = NoOptions);

    void append();
    void insert() { append(); }
    void edit();
    void post();
    void cancel();
    void remove();

    // Display texts of the given fields on the visible row at index, without
    // moving the cursor (calculated and lookup fields included). For grids.
    QStringList displayTextsAt(int index, const QList<Field *> &fields);

    QList<DataSource *> dataSources() const { return m_dataSources; }

    // The engine's inside of a table; opaque outside the engine.
    struct Private;

private:
    friend class Field;
    friend class DataSource;
    friend class Database;
    // Closes without posting or running close events (its database went away).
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
