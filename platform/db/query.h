#ifndef OSTREL_DB_QUERY_H
#define OSTREL_DB_QUERY_H

#include <QObject>
#include <QStringList>
#include <QVariant>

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

    // Runs a select and keeps its first row; value() reads it.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Column of the first row; null when the select returned no row or NULL.
    QVariant value(int column = 0) const;
    // Runs an update, insert or delete; returns the number of rows changed.
    int execSql();

private:
    QString m_databaseName;
    QStringList m_sql;
    DataSource *m_dataSource = nullptr;
    bool m_open = false;
    QVariantList m_row;
};

} // namespace odb

#endif
