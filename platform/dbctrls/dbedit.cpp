/*
 * Keeps a line edit and one field of the current record in step. A recordChanged signal from the
 * link runs refresh(), which sets the input limits and loads the text; textChanged runs
 * onTextChanged(), which starts an edit and stores the value. Two flags keep these paths from
 * feeding each other: m_loading is set while text comes from the field, m_writing while the field
 * is set from the text.
 */
#include "platform/dbctrls/dbedit.h"

#include "platform/db/dateformat.h"
#include "platform/db/field.h"
#include "platform/dbctrls/fielddatalink.h"
#include "platform/dialogs/dialogservice.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent), m_link(new FieldDataLink(this))
{
    connect(m_link, &FieldDataLink::recordChanged, this, &DBEdit::refresh);
    connect(this, &QLineEdit::textChanged, this, &DBEdit::onTextChanged);
}

odb::DataSource *DBEdit::dataSource() const { return m_link->dataSource(); }
void DBEdit::setDataSource(odb::DataSource *source) { m_link->setDataSource(source); }
QString DBEdit::dataField() const { return m_link->fieldName(); }
void DBEdit::setDataField(const QString &fieldName) { m_link->setFieldName(fieldName); }
odb::Field *DBEdit::field() const { return m_link->field(); }

void DBEdit::applyFieldLimits()
{
    odb::Field *f = field();
    if (!f)
        return;
    if (f->dataType() == odb::FieldType::String) {
        setValidator(nullptr);
        setMaxLength(f->size() > 0 ? f->size() : 32767);
    } else if (f->dataType() == odb::FieldType::SmallInt
               || f->dataType() == odb::FieldType::Integer) {
        // The edit format's digit places ("00") bound the number's length.
        const int places = int(f->editFormat().count(QLatin1Char('0')));
        // The format "00" has two places, so two characters fit; a format without any 0 allows
        // ten.
        setMaxLength(places > 0 ? places : 10);
        if (!validator())
            setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("-?[0-9]*")), this));
    }
}

void DBEdit::refresh()
{
    if (m_writing)
        return;
    odb::Field *f = field();
    // Set before the limits, not just before the text: setMaxLength() cuts a longer text already
    // shown, and the textChanged this causes would otherwise be written into the record.
    m_loading = true;
    applyFieldLimits();
    QString text;
    if (f) {
        if (f->dataType() == odb::FieldType::Date || f->dataType() == odb::FieldType::Boolean)
            text = f->displayText();
        else
            text = f->editText();
    }
    // A stored number longer than the edit format's places is shown whole.
    if (text.size() > maxLength())
        setMaxLength(text.size());
    if (text != this->text()) {
        setText(text);
        // A value longer than the box shows its start, not its end.
        setCursorPosition(0);
    }
    m_loading = false;
}

void DBEdit::onTextChanged(const QString &text)
{
    if (m_loading || m_writing)
        return;
    // While writing, the notifications our own change causes (the edit
    // starting, the field changing) must not reload the old value.
    m_writing = true;
    // Stays false when the box is disabled, read-only or gets no edit, since those returns leave
    // only the lambda; the typed text then gives way to the field's value.
    bool wrote = false;
    guarded([&] {
        if (!isEnabled() || isReadOnly() || !m_link->edit())
            return;
        odb::Field *f = field();
        if (text.isEmpty())
            f->clear();
        else if (f->dataType() == odb::FieldType::String)
            f->setValue(text);
        else if (f->dataType() == odb::FieldType::Date)
            f->setValue(QDate::fromString(text, odb::dateFormat()));
        else
            f->setValue(text.toInt());
        wrote = true;
    });
    // Cleared before refresh(), which returns at once while it is set.
    m_writing = false;
    if (!wrote)
        refresh();
}
