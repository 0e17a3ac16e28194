#ifndef OSTREL_ADMINTOOL_CSV_H
#define OSTREL_ADMINTOOL_CSV_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 has them: records end with CRLF (a
// bare LF is accepted when reading), a field holding a comma, a quote or a
// line break is quoted, and a quote inside it is doubled. Text is UTF-8.
namespace Csv {

struct Record {
    int line = 0; // line of the file where the record starts, from 1
    QStringList fields;
};

// The records of text. A malformed text (a quote inside an unquoted field,
// text after a closing quote, a quoted field never closed, bytes that are
// not UTF-8) gives false with error and errorLine set; records holds what
// came before. A UTF-8 byte order mark is skipped. Empty lines are records
// with one empty field; a final line break ends the last record.
bool parse(const QByteArray &text, QList<Record> *records, QString *error, int *errorLine);

// One record, quoted where needed, ending with CRLF.
QByteArray record(const QStringList &fields);

// One record of a file meant to be opened in a spreadsheet: as record(),
// each field first guarded against being read as a formula (see
// SpreadsheetCell; an import takes the guard off with unguarded()).
QByteArray guardedRecord(const QStringList &fields);

// The fields of a record guardedRecord() wrote, as they were given to it.
QStringList unguarded(const QStringList &fields);

} // namespace Csv

#endif
