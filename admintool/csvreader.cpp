#include "admintool/csvreader.h"

#include <QIODevice>

namespace Csv {

namespace {

const QString NotUtf8 = QStringLiteral("not UTF-8 text");

bool endsField(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

Reader::Reader(QIODevice *device) : m_device(device)
{
}

// Takes the next line of the device into the buffer. Strict decoding: a
// line that does not survive a round trip held bytes that are not UTF-8,
// and is refused rather than read with replacement characters.
bool Reader::readLine()
{
    if (m_atEnd || failed())
        return false;
    QByteArray raw = m_device->readLine();
    if (raw.isEmpty()) {
        m_atEnd = true;
        return false;
    }
    ++m_rawLines;
    if (m_atStart) {
        m_atStart = false;
        if (raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
    }
    const QString text = QString::fromUtf8(raw);
    if (text.toUtf8() != raw) {
        m_error = NotUtf8;
        m_errorLine = m_rawLines;
        return false;
    }
    m_text += text;
    return true;
}

// True when a character is there to read at m_pos, reading lines as needed.
bool Reader::available()
{
    while (m_pos >= m_text.size()) {
        if (!readLine())
            return false;
    }
    return true;
}

// Bytes that are not UTF-8 are reported before any malformed record, so
// the rest of the text is checked before a syntax error stands.
bool Reader::checkRestIsUtf8()
{
    while (readLine())
        m_text.clear();
    return !failed();
}

void Reader::fail(const QString &error, int line)
{
    if (failed())
        return;
    if (!checkRestIsUtf8())
        return;
    m_error = error;
    m_errorLine = line;
}

bool Reader::next(Record *record)
{
    if (failed())
        return false;
    m_text.remove(0, m_pos);
    m_pos = 0;
    if (!available())
        return false;
    Record rec;
    rec.line = m_line;
    int line = m_line;
    for (;;) { // one field per turn
        QString field;
        if (m_text.at(m_pos) == QLatin1Char('"')) {
            const int openedOn = line;
            ++m_pos;
            for (;;) {
                if (!available()) {
                    fail(QStringLiteral("quoted field not closed"), openedOn);
                    return false;
                }
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('"')) {
                    if (available() && m_text.at(m_pos) == QLatin1Char('"')) {
                        field += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            if (available() && !endsField(m_text.at(m_pos))) {
                fail(QStringLiteral("text after a closing quote"), line);
                return false;
            }
        } else {
            // An unquoted field never spans lines: the buffer holds its end.
            const int start = m_pos;
            while (m_pos < m_text.size() && !endsField(m_text.at(m_pos))) {
                if (m_text.at(m_pos) == QLatin1Char('"')) {
                    fail(QStringLiteral("quote inside an unquoted field"), line);
                    return false;
                }
                ++m_pos;
            }
            field = m_text.mid(start, m_pos - start);
        }
        if (failed())
            return false;
        rec.fields << field;
        if (available() && m_text.at(m_pos) == QLatin1Char(',')) {
            ++m_pos;
            if (!available()) {
                if (failed())
                    return false;
                rec.fields << QString(); // a comma ends the text
                break;
            }
            continue;
        }
        break;
    }
    // End of record: CRLF, LF or the end of the text.
    if (available() && m_text.at(m_pos) == QLatin1Char('\r'))
        ++m_pos;
    if (available() && m_text.at(m_pos) == QLatin1Char('\n'))
        ++m_pos;
    if (failed())
        return false;
    m_line = line + 1;
    *record = rec;
    return true;
}

} // namespace Csv
