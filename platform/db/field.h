#ifndef OSTREL_DB_FIELD_H
#define OSTREL_DB_FIELD_H

#include <QDate>
#include <QString>
#include <QVariant>

namespace odb {

class Table;

/// The type of a field's value.
enum class FieldType { String, SmallInt, Integer, Boolean, Date };
/// Where a field's value comes from: the store, the CalcFields handler, or a lookup.
enum class FieldKind { Data, Calculated, Lookup };

/// One column of a table's current record. A field reads and writes the
/// record buffer of its table; a data field's value reaches the store when
/// the table posts. An empty (null) field reads as "", 0, QDate() or false.
class Field
{
public:
    /// A field of table; tables create their fields (Table::addField() and the like).
    Field(Table *table, const QString &name, FieldType type, int size, FieldKind kind);

    /// The table the field belongs to.
    Table *table() const { return m_table; }
    /// The field's name.
    QString fieldName() const { return m_name; }
    /// The type of its value.
    FieldType dataType() const { return m_type; }
    /// Where its value comes from.
    FieldKind fieldKind() const { return m_kind; }
    /// Characters a String field holds; 0 for other types.
    int size() const { return m_size; }

    /// Whether the field is empty.
    bool isNull() const;
    /// The value of the current record; null when empty.
    QVariant value() const;
    /// Writing a field of a browsing table starts an edit (auto-edit), as a
    /// bound control does. Text longer than size() is cut.
    /// REQUIRES: the table is open; Calculated fields only inside CalcFields.
    void setValue(const QVariant &value);
    /// Empties the field (same rules as setValue()).
    void clear();

    /// The value as text ("" when empty).
    QString asString() const;
    /// The value as a number (0 when empty).
    int asInteger() const;
    /// The value as a date (QDate() when empty).
    QDate asDate() const;
    /// The value as a flag (false when empty).
    bool asBoolean() const;
    /// setValue() with text.
    void setAsString(const QString &value) { setValue(value); }
    /// setValue() with a number.
    void setAsInteger(int value) { setValue(value); }
    /// setValue() with a date.
    void setAsDate(const QDate &value) { setValue(value); }
    /// setValue() with a flag.
    void setAsBoolean(bool value) { setValue(value); }

    /// The text a control shows: displayFormat() applied to numbers ("a cada
    /// 00 dias": each 0 is a digit place), dates in the short locale format,
    /// a text field's displayFormat() in place of any non-empty text (a
    /// mask), empty for null.
    QString displayText() const;
    /// The format displayText() applies to numbers (or shows for text).
    QString displayFormat() const { return m_displayFormat; }
    /// Sets that format.
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    /// The text an edit shows: a number with the digit places of editFormat()
    /// ("00" shows 7 as 07), anything else as asString(); empty for null.
    QString editText() const;
    /// The digit places editText() gives numbers.
    QString editFormat() const { return m_editFormat; }
    /// Sets those digit places.
    void setEditFormat(const QString &format) { m_editFormat = format; }
    /// Column title in grids; the field name until set.
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    /// Sets the column title.
    void setDisplayLabel(const QString &label) { m_label = label; }
    /// Value a new record starts with; null means empty.
    QVariant defaultValue() const { return m_default; }
    /// Sets the value a new record starts with.
    void setDefaultValue(const QVariant &value) { m_default = value; }

    /// Lookup fields: value = lookupTable's resultField on the row whose
    /// lookupKeyField equals this table's keyField; empty when none matches.
    void setLookup(const QString &keyField, Table *lookupTable,
                   const QString &lookupKeyField, const QString &resultField);
    /// The field of this table whose value is looked up.
    QString keyFields() const { return m_keyField; }
    /// The table the lookup reads.
    Table *lookupDataSet() const { return m_lookupTable; }
    /// The field of the lookup table that is matched.
    QString lookupKeyFields() const { return m_lookupKeyField; }
    /// The field of the lookup table that gives the value.
    QString lookupResultField() const { return m_lookupResultField; }

private:
    friend class Table;
    int m_index = -1; ///< slot in the table's record buffer
    Table *m_table;
    QString m_name;
    FieldType m_type;
    int m_size;
    FieldKind m_kind;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_label;
    QVariant m_default;
    QString m_keyField;
    Table *m_lookupTable = nullptr;
    QString m_lookupKeyField;
    QString m_lookupResultField;
};

} // namespace odb

#endif
