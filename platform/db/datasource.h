#ifndef OSTREL_DB_DATASOURCE_H
#define OSTREL_DB_DATASOURCE_H

#include <QObject>

namespace odb {

class Field;
class Table;

// Connects a table's current record to bound controls, statements and
// detail tables. A table can have any number of data sources.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    Table *dataSet() const { return m_table; }
    void setDataSet(Table *table);
    // When true (the default) a bound control's first change starts an edit.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // Starts editing the current record if browsing and autoEdit is set;
    // returns whether the table is now editing or inserting.
    bool edit();

signals:
    // field is null when the whole record changed (a move, open, post,
    // cancel); otherwise the one field whose value changed.
    void dataChanged(odb::Field *field);
    // The table's state changed (open, close, edit, insert, browse).
    void stateChanged();

private:
    friend class Table;
    Table *m_table = nullptr;
    QList<Table *> m_details; // tables whose master source this is
    bool m_autoEdit = true;
};

} // namespace odb

#endif
