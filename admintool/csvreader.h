#ifndef OSTREL_ADMINTOOL_CSVREADER_H
#define OSTREL_ADMINTOOL_CSVREADER_H

#include "admintool/csv.h"

#include <QString>

class QIODevice;

namespace Csv {

// Reads the records of a CSV text (as Csv::parse describes it) one at a
// time from a device, holding no more of the text than the record being
// read, so that a file of any size is read in little memory.
//
// A malformed text stops the reading: next() returns false and failed()
// is true. As with parse(), bytes that are not UTF-8 anywhere in the text
// are the error reported, even when a malformed record comes before them.
class Reader
{
public:
    // REQUIRES: device is open for reading and outlives the reader.
    explicit Reader(QIODevice *device);

    // The next record into record. False at the end of the text or on an
    // error.
    bool next(Record *record);

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    int errorLine() const { return m_errorLine; }

private:
    bool available();
    bool readLine();
    void fail(const QString &error, int line);
    bool checkRestIsUtf8();

    QIODevice *m_device;
    QString m_text; // the record being read and what follows it on its line
    int m_pos = 0;
    int m_line = 1;     // line of the text where the next record starts
    int m_rawLines = 0; // lines taken from the device
    bool m_atStart = true;
    bool m_atEnd = false;
    QString m_error;
    int m_errorLine = 0;
};

} // namespace Csv

#endif
