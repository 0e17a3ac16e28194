#ifndef OSTREL_DB_QUERY_H
#define OSTREL_DB_QUERY_H

#include <QObject>
#include <QStringList>
#include <QHash>
#include <QVariant>
#include <functional>

namespace odb {

class DataSource;

/// An SQL statement stored as lines and run with the lines joined by line
/// breaks. Each ":NAME" parameter takes the same-named field of the current
/// record of dataSource(); values are always bound, never spliced into text.
/// Runs on its database's connection, inside any transaction open there.
class Query : public QObject
{
    Q_OBJECT
public:
    /// A statement with no database and no text.
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    /// The alias of the database the statement runs on.
    QString databaseName() const { return m_databaseName; }
    /// Sets that alias.
    void setDatabaseName(const QString &name) { m_databaseName = name; }
    /// The statement's lines.
    QStringList sql() const { return m_sql; }
    /// Sets the statement's lines; an open result closes.
    void setSql(const QStringList &lines);
    /// The data source whose current record fills the parameters.
    DataSource *dataSource() const { return m_dataSource; }
    /// Sets that data source (not owned).
    void setDataSource(DataSource *source) { m_dataSource = source; }
    /// Gives parameter :NAME a value of its own, which takes precedence over
    /// the data source's field of that name.
    void setParamValue(const QString &name, const QVariant &value);

    /// Runs a select and keeps its first row; value() reads it.
    void open();
    /// Forgets the row open() kept.
    void close();
    /// Whether open() kept a row set.
    bool isOpen() const { return m_open; }
    /// Column of the first row; null when the select returned no row or NULL.
    QVariant value(int column = 0) const;
    /// Runs a select and hands each row to visit, in the select's order, with
    /// its columns as stored; one statement reads them all. The row is valid
    /// only during the call; visit may run other statements but should not
    /// write to the tables being read.
    void forEachRow(const std::function<void(const QVariantList &row)> &visit);
    /// Runs an update, insert or delete; returns the number of rows changed.
    int execSql();

    /// A value given by setParamValue (null included), for the binding.
    bool hasParamValue(const QString &name) const;
    /// The value setParamValue() gave name.
    QVariant paramValue(const QString &name) const;

private:
    QString m_databaseName;
    QStringList m_sql;
    DataSource *m_dataSource = nullptr;
    QHash<QString, QVariant> m_params; ///< by upper-case name
    bool m_open = false;
    QVariantList m_row;
};

} // namespace odb

#endif
