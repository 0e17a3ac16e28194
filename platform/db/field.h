#ifndef OSTREL_DB_FIELD_H
#define OSTREL_DB_FIELD_H

#include <QDate>
#include <QString>
#include <QVariant>

namespace odb {

class Table;

enum class FieldType { String, SmallInt, Integer, Boolean, Date };
enum class FieldKind { Data, Calculated, Lookup };

// One column of a table's current record. A field reads and writes the
// record buffer of its table; a data field's value reaches the store when
// the table posts. An empty (null) field reads as "", 0, QDate() or false.
class Field
{
public:
    Field(Table *table, const QString &name, FieldType type, int size, FieldKind kind);

    Table *table() const { return m_table; }
    QString fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    FieldKind fieldKind() const { return m_kind; }
    // Characters a String field holds; 0 for other types.
    int size() const { return m_size; }

    bool isNull() const;
    QVariant value() const;
    // Writing a field of a browsing table starts an edit (auto-edit), as a
    // bound control does. Text longer than size() is cut.
    // REQUIRES: the table is open; Calculated fields only inside CalcFields.
    void setValue(const QVariant &value);
    void clear();

    QString asString() const;
    int asInteger() const;
    QDate asDate() const;
    bool asBoolean() const;
    void setAsString(const QString &value) { setValue(value); }
    void setAsInteger(int value) { setValue(value); }
    void setAsDate(const QDate &value) { setValue(value); }
    void setAsBoolean(bool value) { setValue(value); }

    // The text a control shows: displayFormat() applied to numbers ("a cada
    // 00 dias": each 0 is a digit place), dates in the short locale format,
    // empty for null.
    QString displayText() const;
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    // The text an edit shows: a number with the digit places of editFormat()
    // ("00" shows 7 as 07), anything else as asString(); empty for null.
    QString editText() const;
    QString editFormat() const { return m_editFormat; }
    void setEditFormat(const QString &format) { m_editFormat = format; }
    // Column title in grids; the field name until set.
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    // Value a new record starts with; null means empty.
    QVariant defaultValue() const { return m_default; }
    void setDefaultValue(const QVariant &value) { m_default = value; }

    // Lookup fields: value = lookupTable's resultField on the row whose
    // lookupKeyField equals this table's keyField; empty when none matches.
    void setLookup(const QString &keyField, Table *lookupTable,
                   const QString &lookupKeyField, const QString &resultField);
    QString keyFields() const { return m_keyField; }
    Table *lookupDataSet() const { return m_lookupTable; }
    QString lookupKeyFields() const { return m_lookupKeyField; }
    QString lookupResultField() const { return m_lookupResultField; }

private:
    friend class Table;
    int m_index = -1; // slot in the table's record buffer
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
