/*
 * Shows a field's value as the checked radio button and writes a clicked button's value back
 * through a FieldDataLink. Button ids equal item indexes, which ties m_captions, m_values and the
 * button group together. Record changes reach refresh(), which finds the index for the value,
 * while clicks reach onButtonClicked(). The m_writing flag keeps the first path from running in
 * the middle of the second.
 */
#include "platform/dbctrls/dbradiogroup.h"

#include "platform/db/field.h"
#include "platform/dbctrls/fielddatalink.h"
#include "platform/dialogs/dialogservice.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

DBRadioGroup::DBRadioGroup(QWidget *parent)
    : QGroupBox(parent), m_link(new FieldDataLink(this)),
      m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    connect(m_link, &FieldDataLink::recordChanged, this, &DBRadioGroup::refresh);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(m_group, &QButtonGroup::idClicked, this, &DBRadioGroup::onButtonClicked);
#else
    connect(m_group, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &DBRadioGroup::onButtonClicked);
#endif
}

odb::DataSource *DBRadioGroup::dataSource() const { return m_link->dataSource(); }
void DBRadioGroup::setDataSource(odb::DataSource *source) { m_link->setDataSource(source); }
QString DBRadioGroup::dataField() const { return m_link->fieldName(); }
void DBRadioGroup::setDataField(const QString &fieldName) { m_link->setFieldName(fieldName); }
odb::Field *DBRadioGroup::field() const { return m_link->field(); }

void DBRadioGroup::setItems(const QStringList &captions)
{
    const auto old = m_group->buttons();
    for (QAbstractButton *button : old) {
        // Leaving the group at once frees ids 0, 1, ... for the new buttons. The deletion waits
        // for the event loop, so a button may still be handling its own click, and hiding covers
        // the time until then.
        m_group->removeButton(button);
        button->deleteLater();
        button->hide();
    }
    m_captions = captions;
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QRadioButton(captions[i], this);
        m_group->addButton(button, i);
    }
    layoutButtons();
    refresh();
}

void DBRadioGroup::setValues(const QStringList &values)
{
    m_values = values;
    refresh();
}

void DBRadioGroup::setColumns(int columns)
{
    // At least 1, because layoutButtons() divides by it. With 2 columns, item 3 lands in row 1,
    // column 1.
    m_columns = qMax(1, columns);
    layoutButtons();
}

void DBRadioGroup::layoutButtons()
{
    for (int i = 0; i < m_captions.size(); ++i) {
        QAbstractButton *b = m_group->button(i);
        m_layout->removeWidget(b);
        m_layout->addWidget(b, i / m_columns, i % m_columns);
    }
}

QRadioButton *DBRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

int DBRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void DBRadioGroup::setItemIndex(int index)
{
    m_loading = true;
    // Index -1, or one past the end, finds no button and so clears the selection.
    if (QAbstractButton *b = m_group->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group cannot uncheck its last button directly.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_loading = false;
}

QString DBRadioGroup::valueOf(int index) const
{
    // A short value list is filled up by captions: with values {"A"} and captions {"Yes", "No"},
    // item 1 stores "No". The index must not be negative.
    return index < m_values.size() ? m_values[index] : m_captions.value(index);
}

void DBRadioGroup::refresh()
{
    // Starting an edit signals a record change before the new value is in the field. Refreshing
    // then would move the selection back to the old item.
    if (m_writing)
        return;
    odb::Field *f = field();
    int index = -1;
    if (f && !f->isNull()) {
        const QString value = f->asString();
        // The search stops at the first match, so of two items with equal values the earlier one
        // is selected.
        for (int i = 0; i < m_captions.size() && index < 0; ++i)
            if (valueOf(i) == value)
                index = i;
    }
    setItemIndex(index);
}

void DBRadioGroup::onButtonClicked(int index)
{
    if (m_loading || m_writing)
        return;
    m_writing = true;
    bool wrote = false;
    guarded([&] {
        if (!isEnabled() || !m_link->edit())
            return;
        odb::Field *f = field();
        const QString value = valueOf(index);
        if (f->dataType() == odb::FieldType::String)
            f->setValue(value);
        else
            f->setValue(value.toInt());
        wrote = true;
    });
    m_writing = false;
    // The click has already checked the new button, so a refused or failed write must restore the
    // field's item.
    if (!wrote)
        refresh();
    else
        emit itemClicked(index);
}
