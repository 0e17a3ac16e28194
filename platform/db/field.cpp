/*
 * Gives typed access to one column of a table's current record. The value lives in the table's
 * buffer, not in the field, so reads go through value() and find null when the table is closed.
 * setValue() is the one way in: it converts, stores, marks the record as modified, has computed
 * fields recalculated and then tells the data sources. Of the text forms, asString() is fixed,
 * while editText() and displayText() follow the formats that were set.
 */
#include "platform/db/field.h"

#include "platform/db/datasource.h"
#include "platform/db/dateformat.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/db/tableprivate.h"
#include "platform/db/textfit.h"

namespace odb {

namespace {

const QString DateFormat = QStringLiteral("dd/MM/yyyy");

// Handed out by reference, so setDateFormat() writes the very string that dateFormat() reads.
QString &shownDateFormat()
{
    static QString format = DateFormat;
    return format;
}

// Applies a numeric display format: each '0' is a digit place (a missing
// digit shows as 0), each '#' an optional one; other characters stand as
// they are. Digits beyond the places go in front of the first place.
QString formatNumber(qlonglong number, const QString &format)
{
    QVector<int> places;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#'))
            places.append(i);
    }
    // A format without places cannot hold a number, so its text is ignored and the plain number is
    // returned.
    if (places.isEmpty())
        return QString::number(number);
    const bool negative = number < 0;
    QString digits = QString::number(negative ? -number : number);
    if (digits == QLatin1String("0"))
        digits.clear(); // leading zeros come from the places
    const int n = places.size();
    QString extra;
    // With 12345 in "00-00" there are four places: extra takes "1", digits keeps "2345", and the
    // result is "123-45".
    if (digits.size() > n) {
        extra = digits.left(digits.size() - n);
        digits = digits.right(n);
    }
    // Places left without a digit, counted from the left: 7 in "000" has pad 2 and gives "007".
    const int pad = n - digits.size();
    QString out;
    int place = 0;
    bool started = !extra.isEmpty();
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('0') && c != QLatin1Char('#')) {
            out += c;
            continue;
        }
        // Sign and surplus digits wait for the first place, so literal text before it stays in
        // front: -5 in "No 000" gives "No -005".
        if (place == 0) {
            if (negative)
                out += QLatin1Char('-');
            out += extra;
        }
        // Once a '0' place has shown, later '#' places fill as well: 5 gives "005" in "0##" but
        // "5" in "##0". Zero has no digits left here, so "##" shows nothing and "#0" shows "0".
        if (place < pad) {
            // A '0' place always shows; a '#' place only once a digit has.
            if (c == QLatin1Char('0') || started) {
                out += QLatin1Char('0');
                started = true;
            }
        } else {
            out += digits[place - pad];
            started = true;
        }
        ++place;
    }
    return out;
}

} // namespace

Field::Field(Table *table, const QString &name, FieldType type, int size, FieldKind kind)
    : m_table(table), m_name(name), m_type(type), m_size(type == FieldType::String ? size : 0), m_kind(kind)
{
}

void Field::setLookup(const QString &keyField, Table *lookupTable, const QString &lookupKeyField,
                      const QString &resultField)
{
    m_keyField = keyField;
    m_lookupTable = lookupTable;
    m_lookupKeyField = lookupKeyField;
    m_lookupResultField = resultField;
}

QVariant Field::value() const
{
    // A closed table or an index outside the buffer reads as null instead of throwing, and the
    // typed getters then return their empty defaults.
    if (!m_table || !m_table->isOpen() || m_index < 0 || m_index >= m_table->d->values.size())
        return QVariant();
    return m_table->d->values[m_index];
}

bool Field::isNull() const
{
    return !value().isValid();
}

void Field::setValue(const QVariant &value)
{
    Table *table = m_table;
    if (!table || !table->isOpen())
        throw EDBEngineError(InvalidRequest, QStringLiteral("Field %1: its table is not open").arg(m_name));
    Table::Private &d = *table->d;
    // Converted before the buffer is touched, so what is stored has the field's own type. Text is
    // fitted to m_size, and a size of 0 sets no limit.
    QVariant converted = toFieldType(value, m_type);
    if (converted.isValid() && m_type == FieldType::String && m_size > 0)
        converted = fitText(converted.toString(), m_size);

    // Computed fields are written only while the table calculates. Returning here skips the edit
    // state, the modified marks and the signals, so a calculation does not count as a user's
    // change.
    if (m_kind != FieldKind::Data) {
        if (!d.inCalc)
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("Field %1 is computed and cannot be changed").arg(m_name));
        d.values[m_index] = converted;
        return;
    }
    if (table->state() == Table::State::Browse)
        table->edit(); // auto-edit, as a bound control does
    // Tested again after edit(), because the buffer may be written only in these two states.
    if (table->state() != Table::State::Edit && table->state() != Table::State::Insert)
        throw EDBEngineError(InvalidRequest,
                             QStringLiteral("%1 is not in edit or insert mode").arg(table->tableName()));
    d.values[m_index] = converted;
    d.changed[m_index] = true;
    d.anyChanged = true;
    d.modified = true;

    // Computed fields follow the change.
    QVector<QVariant> before;
    if (d.hasDerived) {
        // Taken after the new value is in, so a later difference comes from the recalculation
        // alone.
        before = d.values;
        // computeDerived lives in table.cpp; refresh through the buffer.
        table->recalculate();
    }
    // Sent after the recalculation, so a listener that reads a computed field now already gets its
    // new value.
    for (DataSource *source : table->dataSources())
        emit source->dataChanged(this);
    if (d.hasDerived) {
        for (size_t i = 0; i < d.fields.size(); ++i) {
            Field *field = d.fields[i].get();
            // Only computed fields whose value really moved are announced, which spares bound
            // controls needless updates.
            if (field->m_kind != FieldKind::Data && d.values[int(i)] != before[int(i)]) {
                for (DataSource *source : table->dataSources())
                    emit source->dataChanged(field);
            }
        }
    }
}

void Field::clear()
{
    // Null is an invalid QVariant and takes the same path as a value, so clearing a field of a
    // browsing table starts an edit.
    setValue(QVariant());
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QString();
    switch (m_type) {
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return v.toDate().toString(DateFormat);
    default:
        return v.toString();
    }
}

int Field::asInteger() const
{
    const QVariant v = value();
    // Null and a stored 0 look the same to the caller; isNull() tells them apart.
    if (!v.isValid())
        return 0;
    if (m_type == FieldType::Boolean)
        return v.toBool() ? 1 : 0;
    return v.toInt();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QDate();
    if (m_type == FieldType::Date)
        return v.toDate();
    return toFieldType(v, FieldType::Date).toDate();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    // QVariant's own toBool() takes text as true unless it is empty, "0" or "false", so text goes
    // through toFieldType() instead.
    if (m_type == FieldType::String)
        return toFieldType(v, FieldType::Boolean).toBool();
    return v.toBool();
}

QString Field::editText() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QString();
    // The edit format applies to the integer types only; other types are edited as asString()
    // gives them.
    if ((m_type == FieldType::SmallInt || m_type == FieldType::Integer) && !m_editFormat.isEmpty())
        return formatNumber(v.toLongLong(), m_editFormat);
    return asString();
}

QString Field::displayText() const
{
    const QVariant v = value();
    // Null is shown as empty whatever the format, so a missing number does not appear as "000".
    if (!v.isValid())
        return QString();
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return m_displayFormat.isEmpty() ? QString::number(v.toLongLong())
                                         : formatNumber(v.toLongLong(), m_displayFormat);
    case FieldType::Date:
        // Shown in the process's date format; asString() keeps the fixed one.
        return v.toDate().toString(dateFormat());
    case FieldType::String:
        // A text field with a display format shows it in place of any value
        // (a mask); an empty one stays empty.
        if (!m_displayFormat.isEmpty())
            return asString().isEmpty() ? QString() : m_displayFormat;
        return asString();
    default:
        return asString();
    }
}

QString dateFormat()
{
    return shownDateFormat();
}

void setDateFormat(const QString &format)
{
    // Nothing is signalled here: text already on screen keeps the old format until it is asked for
    // again.
    shownDateFormat() = format.isEmpty() ? DateFormat : format;
}

} // namespace odb
