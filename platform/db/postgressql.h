#ifndef OSTREL_DB_POSTGRESSQL_H
#define OSTREL_DB_POSTGRESSQL_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace odb {

// The engine writes one SQL for both kinds of store, in the spelling the
// file store reads. This turns it into what PostgreSQL reads:
// - parameters "?", "?N" and ":NAME" become "$N", numbered as SQLite
//   numbers them (a repeated name keeps its number);
// - quoted names fold to lower case, as unquoted ones do, so that "Users"
//   and Users name the same table on the server as in the file;
// - "a IS NOT b" and "a IS b" (b not NULL) become IS [NOT] DISTINCT FROM;
// - an INSERT ... VALUES returns the rowid it gave the row.
struct PostgresSql {
    QByteArray text;
    QStringList parameterNames; // per number, ":NAME" or ""
    bool returnsRowid = false;  // RETURNING rowid was added
    bool readOnly = false;      // a SELECT: changes nothing

    static PostgresSql translate(const QString &sql);
};

// Text values on the server: PostgreSQL text cannot hold U+0000, which
// scrambled passwords often do. Such values travel escaped, U+0000 as
// U+F8FF '0' and U+F8FF itself doubled, and come back unescaped.
QString escapeServerText(const QString &text);
QString unescapeServerText(const QString &text);
// Text as the server sends it (UTF-8), escapes undone.
QString serverTextFromUtf8(const char *utf8, int size);

} // namespace odb

#endif
