#ifndef OSTREL_DB_FILTERPARSER_H
#define OSTREL_DB_FILTERPARSER_H

#include <QString>
#include <QVariantList>

namespace odb {

struct TableSchema;

// A condition ready for a WHERE clause: SQL with ? placeholders and the
// values to bind to them, in order.
struct SqlCondition {
    QString sql;
    QVariantList params;
    bool isEmpty() const { return sql.isEmpty(); }
};

// Translates a filter text into a parameterised condition on the columns of
// schema. The grammar:
//   expr       := and ( OR and )*
//   and        := unary ( AND unary )*
//   unary      := NOT unary | '(' expr ')' | comparison
//   comparison := operand op operand      op: = <> < > <= >=
//   operand    := [FIELD] | FIELD | 'text' ('' is a quote) | number
// Field names must be columns of the table. Literals are always bound,
// never copied into the SQL. An empty or blank text gives an empty condition.
// Throws EDBEngineError InvalidRequest for a text it cannot read.
SqlCondition parseFilter(const QString &text, const TableSchema &schema);

} // namespace odb

#endif
