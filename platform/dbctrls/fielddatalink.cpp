/*
 * Connects one control to one named field and tells it when to redraw. The field is looked up by
 * name at each request and not stored, so reopening the table leaves no old pointer here. Signals
 * from the data source are filtered and passed on as recordChanged(), and edit() is the way to
 * start changing the record.
 */
#include "platform/dbctrls/fielddatalink.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

FieldDataLink::FieldDataLink(QObject *parent)
    : QObject(parent)
{
}

void FieldDataLink::setDataSource(odb::DataSource *source)
{
    if (source == m_source)
        return;
    disconnect(m_dataConn);
    disconnect(m_stateConn);
    m_source = source;
    if (source) {
        m_dataConn = connect(source, &odb::DataSource::dataChanged, this,
                             &FieldDataLink::onDataChanged);
        m_stateConn = connect(source, &odb::DataSource::stateChanged, this, [this] {
            emit stateChanged();
            emit recordChanged();
        });
    }
    emit recordChanged();
}

void FieldDataLink::setFieldName(const QString &name)
{
    m_fieldName = name;
    emit recordChanged();
}

odb::Table *FieldDataLink::table() const
{
    // m_source is a QPointer, so a destroyed source reads as null and the link counts as unbound.
    return m_source ? m_source->dataSet() : nullptr;
}

odb::Field *FieldDataLink::field() const
{
    odb::Table *t = table();
    if (!t || !t->isOpen() || m_fieldName.isEmpty())
        return nullptr;
    return t->findField(m_fieldName);
}

bool FieldDataLink::isEditing() const
{
    odb::Table *t = table();
    return t && (t->state() == odb::Table::State::Edit
                 || t->state() == odb::Table::State::Insert);
}

bool FieldDataLink::edit()
{
    if (!field())
        return false;
    if (isEditing())
        return true;
    // field() returned a field above, so m_source is not null here.
    return m_source->edit();
}

void FieldDataLink::onDataChanged(odb::Field *changed)
{
    // A lookup or calculated field follows other fields, so any change of
    // the record may change what it shows.
    odb::Field *mine = field();
    // A null argument stands for the whole record. An unresolved field is also reported, so the
    // control can show itself as empty.
    if (!changed || !mine || changed == mine
        || mine->fieldKind() != odb::FieldKind::Data)
        emit recordChanged();
}
