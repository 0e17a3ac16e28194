#ifndef OSTREL_DB_QUERY_H
#define OSTREL_DB_QUERY_H

#include <QObject>
#include <QStringList>
#include <QHash>
#include <QVariant>
#include <functional>

namespace odb {

class DataSource;

// An SQL statement stored as lines and run with the lines joined by line
// breaks. Each ":NAME" parameter takes the same-named field of the current
// record of dataSource(); values are always bound, never spliced into text.
// Runs on its database's connection, inside any transaction open there.
class Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name) { m_databaseName = name; }
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    DataSource *dataSource() const { return m_dataSource; }
    void setDataSource(DataSource *source) { m_dataSource = source; }
    // Gives parameter :NAME a value of its own, which takes precedence over
    // the data source's field of that name.
    void setParamValue(const QString &name, const QVariant &value);

    // Runs a select and keeps its first row; value() reads it.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Column of the first row; null when the select returned no row or NULL.
    QVariant value(int column = 0) const;
    // Runs a select and hands each row to visit, in the select's order, with
    // its columns as stored; one statement reads them all. The row is valid
    // only during the call; visit may run other statements but should not
    // write to the tables being read.
    void forEachRow(const std::function<void(const QVariantList &row)> &visit);
    // Runs an update, insert or delete; returns the number of rows changed.
    int execSql();

    // A value given by setParamValue (null included), for the binding.
    bool hasParamValue(const QString &name) const;
    QVariant paramValue(const QString &name) const;

private:
    QString m_databaseName;
    QStringList m_sql;
    DataSource *m_dataSource = nullptr;
    QHash<QString, QVariant> m_params; // by upper-case name
    bool m_open = false;
    QVariantList m_row;
};

} // namespace odb

#endif
