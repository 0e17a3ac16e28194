#include "admintool/csv.h"

#include "store/spreadsheetcell.h"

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
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // Strict decoding: a wrong byte is refused rather than replaced. A text
    // that does not survive a round trip held bytes that are not UTF-8.
    const QList<QByteArray> lines = body.split('\n');
    for (int k = 0; k < lines.size(); ++k) {
        if (QString::fromUtf8(lines.at(k)).toUtf8() != lines.at(k)) {
            *error = QStringLiteral("not UTF-8 text");
            *errorLine = k + 1;
            return false;
        }
    }
    const QString text = QString::fromUtf8(body);

    int line = 1;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        Record rec;
        rec.line = line;
        for (;;) { // one field per turn
            QString field;
            if (i < n && text.at(i) == QLatin1Char('"')) {
                const int openedOn = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        *error = QStringLiteral("quoted field not closed");
                        *errorLine = openedOn;
                        return false;
                    }
                    const QChar c = text.at(i++);
                    if (c == QLatin1Char('"')) {
                        if (i < n && text.at(i) == QLatin1Char('"')) {
                            field += c;
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++line;
                    field += c;
                }
                if (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r')
                    && text.at(i) != QLatin1Char('\n')) {
                    *error = QStringLiteral("text after a closing quote");
                    *errorLine = line;
                    return false;
                }
            } else {
                while (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r')
                       && text.at(i) != QLatin1Char('\n')) {
                    if (text.at(i) == QLatin1Char('"')) {
                        *error = QStringLiteral("quote inside an unquoted field");
                        *errorLine = line;
                        return false;
                    }
                    field += text.at(i++);
                }
            }
            rec.fields << field;
            if (i < n && text.at(i) == QLatin1Char(',')) {
                ++i;
                continue;
            }
            break;
        }
        // End of record: CRLF, LF or the end of the text.
        if (i < n && text.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < n && text.at(i) == QLatin1Char('\n'))
            ++i;
        ++line;
        records->append(rec);
    }
    return true;
}

} // namespace Csv
