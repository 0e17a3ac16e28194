/*
 * Carries a value both ways between a check box and its field. The link's recordChanged runs
 * refresh(), which sets the box under m_loading, and a toggle runs onToggled(), which writes the
 * field under m_writing. Either flag makes the opposite path return at once, so a change does not
 * echo back.
 */
#include "platform/dbctrls/dbcheckbox.h"

#include "platform/db/field.h"
#include "platform/dbctrls/fielddatalink.h"
#include "platform/dialogs/dialogservice.h"

DBCheckBox::DBCheckBox(QWidget *parent)
    : QCheckBox(parent), m_link(new FieldDataLink(this))
{
    connect(m_link, &FieldDataLink::recordChanged, this, &DBCheckBox::refresh);
    connect(this, &QCheckBox::toggled, this, &DBCheckBox::onToggled);
}

odb::DataSource *DBCheckBox::dataSource() const { return m_link->dataSource(); }
void DBCheckBox::setDataSource(odb::DataSource *source) { m_link->setDataSource(source); }
QString DBCheckBox::dataField() const { return m_link->fieldName(); }
void DBCheckBox::setDataField(const QString &fieldName) { m_link->setFieldName(fieldName); }
odb::Field *DBCheckBox::field() const { return m_link->field(); }

void DBCheckBox::refresh()
{
    if (m_writing)
        return;
    odb::Field *f = field();
    // No field shows as unchecked.
    const bool value = f && f->asBoolean();
    if (value == isChecked())
        return;
    m_loading = true;
    setChecked(value);
    m_loading = false;
}

void DBCheckBox::onToggled(bool checked)
{
    if (m_loading || m_writing)
        return;
    m_writing = true;
    bool wrote = false;
    guarded([&] {
        if (!isEnabled() || !m_link->edit())
            return;
        field()->setAsBoolean(checked);
        wrote = true;
    });
    m_writing = false;
    // m_writing must be cleared first, or refresh() would return without restoring the box.
    if (!wrote)
        refresh();
}
