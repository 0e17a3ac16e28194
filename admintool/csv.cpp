/*
 * Turns field lists into CSV bytes and CSV bytes back into records. Writing quotes each field on
 * its own before joining them; reading is handed to Reader over an in-memory buffer. Guarding is a
 * layer outside both: parse() leaves the guards in place, so a caller reading a guarded file
 * passes each record's fields through unguarded() itself.
 */
#include "admintool/csv.h"

#include "admintool/csvreader.h"

#include "store/spreadsheetcell.h"

#include <QBuffer>

namespace Csv {

namespace {

bool needsQuotes(const QString &field)
{
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

} // namespace

QByteArray record(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields) {
        if (needsQuotes(field)) {
            QString quoted = field;
            // Inner quotes are doubled before the outer pair is added, so the outer pair stays
            // single: a"b becomes "a""b".
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out << field;
        }
    }
    return out.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QByteArray guardedRecord(const QStringList &fields)
{
    QStringList guarded;
    for (const QString &field : fields)
        guarded << SpreadsheetCell::guarded(field);
    return record(guarded);
}

QStringList unguarded(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields)
        out << SpreadsheetCell::unguarded(field);
    return out;
}

bool parse(const QByteArray &bytes, QList<Record> *records, QString *error, int *errorLine)
{
    records->clear();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(&buffer);
    Record record;
    while (reader.next(&record))
        records->append(record);
    // next() returns false at the end of the text as well as on an error; failed() tells the two
    // apart.
    if (reader.failed()) {
        *error = reader.error();
        *errorLine = reader.errorLine();
        return false;
    }
    return true;
}

} // namespace Csv
