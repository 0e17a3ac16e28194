#ifndef OSTREL_DBCTRLS_FIELDDATALINK_H
#define OSTREL_DBCTRLS_FIELDDATALINK_H

#include <QObject>
#include <QPointer>

#include "platform/db/datasource.h"
#include <QString>

namespace odb {
class DataSource;
class Field;
class Table;
}

// The tie between one data-aware control and one field of a data source's
// current record. The control asks the link for the field, starts editing
// through it and refreshes when the link says the record changed.
class FieldDataLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldDataLink(QObject *parent = nullptr);

    odb::DataSource *dataSource() const { return m_source; }
    void setDataSource(odb::DataSource *source);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);

    // The table of the data source; nullptr when unbound.
    odb::Table *table() const;
    // The bound field of the open table; nullptr when unbound, closed or
    // when the table has no such field.
    odb::Field *field() const;
    // Editing or inserting the current record.
    bool isEditing() const;
    // Starts editing the current record (DataSource::edit()); returns
    // whether the table now accepts changes.
    bool edit();

signals:
    // The control shows stale data: the record moved, was stored or
    // abandoned, the table opened or closed, or the bound field changed.
    void recordChanged();
    // The table's state changed (browse, edit, insert, open, close).
    void stateChanged();

private:
    void onDataChanged(odb::Field *field);

    QPointer<odb::DataSource> m_source;
    QString m_fieldName;
    QMetaObject::Connection m_dataConn;
    QMetaObject::Connection m_stateConn;
};

#endif
