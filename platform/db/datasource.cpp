/*
 * Keeps the links between a source, its table and its detail tables matched at both ends, so a
 * destroyed or moved source leaves no pointer behind.
 */
#include "platform/db/datasource.h"

#include "platform/db/table.h"

namespace odb {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource()
{
    if (m_table)
        m_table->m_dataSources.removeAll(this);
    for (Table *detail : m_details)
        detail->m_masterSource = nullptr;
}

void DataSource::setDataSet(Table *table)
{
    if (table == m_table)
        return;
    if (m_table)
        m_table->m_dataSources.removeAll(this);
    m_table = table;
    if (m_table)
        m_table->m_dataSources.append(this);
    emit stateChanged();
    emit dataChanged(nullptr);
}

bool DataSource::edit()
{
    if (!m_table || !m_table->isOpen())
        return false;
    // With autoEdit off, a browsing table stays as it is and the result is false.
    if (m_table->state() == Table::State::Browse && m_autoEdit)
        m_table->edit();
    return m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert;
}

} // namespace odb
