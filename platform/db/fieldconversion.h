#ifndef OSTREL_DB_FIELDCONVERSION_H
#define OSTREL_DB_FIELDCONVERSION_H

#include "platform/db/field.h"

#include <QDate>
#include <QVariant>

namespace odb {

// A value converted to a field type; an invalid QVariant stays invalid and
// an empty text becomes one. Throws EDBEngineError InvalidRequest for a
// value the type cannot hold: text that is no number for a number field,
// or a number outside the field's range (SmallInt 16 bits, Integer 32).
QVariant toFieldType(const QVariant &value, FieldType type);

// Dates as the store keeps them ("yyyy-MM-dd"), read without the general
// parser; an invalid QDate for anything else.
QDate parseIsoDate(const char *text, int bytes);
// A date in the stored form or as shown ("dd/MM/yyyy").
QDate parseDate(const QString &text);

} // namespace odb

#endif
