/*
 * Keeps a date picker and a field in step, with one reserved date standing for an empty field. The
 * link's recordChanged runs refresh(), which maps an invalid date to the reserved one, and
 * onDateChanged() maps it back by clearing the field. m_loading and m_writing keep the two paths
 * from setting each other off.
 */
#include "platform/dbctrls/dbdateedit.h"

#include "platform/db/dateformat.h"
#include "platform/db/field.h"
#include "platform/dbctrls/fielddatalink.h"
#include "platform/dialogs/dialogservice.h"

#include <QCalendarWidget>

namespace {
// The lowest date stands for "no date" and shows blank.
const QDate kBlank(1900, 1, 1);
}

DBDateEdit::DBDateEdit(QWidget *parent)
    : QDateEdit(parent), m_link(new FieldDataLink(this))
{
    setCalendarPopup(true);
    setDisplayFormat(odb::dateFormat());
    setMinimumDate(kBlank);
    // Qt shows this text at the minimum date only, and an empty text would switch it off, hence
    // the space.
    setSpecialValueText(QStringLiteral(" "));
    // Set before dateChanged is connected, so the starting date is not written to a field.
    setDate(QDate::currentDate());
    connect(m_link, &FieldDataLink::recordChanged, this, &DBDateEdit::refresh);
    connect(this, &QDateEdit::dateChanged, this, &DBDateEdit::onDateChanged);
}

odb::DataSource *DBDateEdit::dataSource() const { return m_link->dataSource(); }
void DBDateEdit::setDataSource(odb::DataSource *source) { m_link->setDataSource(source); }
QString DBDateEdit::dataField() const { return m_link->fieldName(); }
void DBDateEdit::setDataField(const QString &fieldName) { m_link->setFieldName(fieldName); }
odb::Field *DBDateEdit::field() const { return m_link->field(); }

QDate DBDateEdit::value() const
{
    return date() == kBlank ? QDate() : date();
}

void DBDateEdit::refresh()
{
    // Without a data source the picker works alone and keeps its date.
    if (m_writing || !m_link->dataSource())
        return;
    odb::Field *f = field();
    const QDate stored = f ? f->asDate() : QDate();
    m_loading = true;
    // Follows a date format changed since the last record.
    if (displayFormat() != odb::dateFormat())
        setDisplayFormat(odb::dateFormat());
    setDate(stored.isValid() ? stored : kBlank);
    m_loading = false;
}

void DBDateEdit::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, as its handling may open the calendar.
    QDateEdit::mousePressEvent(event);
    showTodayWhenBlank();
}

void DBDateEdit::keyPressEvent(QKeyEvent *event)
{
    QDateEdit::keyPressEvent(event);
    showTodayWhenBlank();
}

// The blank date is the lowest one the picker holds; a calendar opened on
// it would start in January 1900, far from any date one would pick.
void DBDateEdit::showTodayWhenBlank()
{
    QCalendarWidget *calendar = calendarWidget();
    if (date() != kBlank || !calendar || !calendar->isVisible())
        return;
    // Only the page turns; the date stays blank until one is picked.
    const QDate today = QDate::currentDate();
    calendar->setCurrentPage(today.year(), today.month());
}

void DBDateEdit::onDateChanged(const QDate &date)
{
    if (m_loading || m_writing || !m_link->dataSource())
        return;
    m_writing = true;
    bool wrote = false;
    guarded([&] {
        if (!isEnabled() || isReadOnly() || !m_link->edit())
            return;
        if (date == kBlank)
            field()->clear();
        else
            field()->setAsDate(date);
        wrote = true;
    });
    m_writing = false;
    // A refused edit puts the field's date back.
    if (!wrote)
        refresh();
}
