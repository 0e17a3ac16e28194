/*
 * Checks CSV reading and writing through three paths: parsing a whole byte array, taking records
 * one at a time from a device, and writing rows that are then parsed again. The parsing tests
 * flatten records into one string with their starting lines, so a field split in the wrong place
 * and a miscounted line both show in a single comparison. The last test adds the apostrophe guard,
 * which is a step of its own: parsing leaves the apostrophe in place, and the caller removes it
 * afterwards.
 */
#include "admintool/csv.h"
#include "admintool/csvreader.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Records as one string: fields joined by "|", records by "/", each with
// its starting line.
QString show(const QList<Csv::Record> &records)
{
    // A record without fields and a record with one empty field both come out as "2:", so this
    // form can't tell them apart; the round-trip test compares the field lists themselves.
    QStringList out;
    for (const Csv::Record &r : records)
        out << QString::number(r.line) + QLatin1Char(':') + r.fields.join(QLatin1Char('|'));
    return out.join(QLatin1Char('/'));
}

TEST(Csv, ParsesWhatRfc4180Allows)
{
    struct Case {
        const char *name;
        QByteArray text;
        QString expected;
    } cases[] = {
        {"plain", "a,b\r\nc,d\r\n", "1:a|b/2:c|d"},
        {"bare LF and no final break", "a,b\nc,d", "1:a|b/2:c|d"},
        {"quoted comma and quote", "\"x,y\",\"say \"\"hi\"\"\"\r\n", "1:x,y|say \"hi\""},
        {"line break inside quotes", "\"one\r\ntwo\",z\r\nnext\r\n", "1:one\r\ntwo|z/3:next"},
        {"empty fields", ",,\r\n", "1:||"},
        {"empty line", "a\r\n\r\nb\r\n", "1:a/2:/3:b"},
        {"byte order mark", "\xEF\xBB\xBFname\r\n", "1:name"},
        {"UTF-8 text", "Gerência,ç\r\n", QString::fromUtf8("1:Gerência|ç")},
    };
    for (const Case &c : cases) {
        QList<Csv::Record> records;
        QString error;
        int line = 0;
        EXPECT_TRUE(Csv::parse(c.text, &records, &error, &line)) << c.name << ": " << qPrintable(error);
        EXPECT_EQ(show(records), c.expected) << c.name;
    }
}

TEST(Csv, MalformedTextNamesItsLine)
{
    struct Case {
        QByteArray text;
        int line;
    } cases[] = {
        {"a\r\nb\"c\r\n", 2},
        {"a\r\n\"open\r\nstill open", 2},
        {"a\r\nb\r\n\"x\"y\r\n", 3},
        {"ok\nnot \xFF utf8\n", 2},
        // Bytes that are not UTF-8 are the error, even after a malformed record.
        {"a\r\nb\"c\r\nnot \xFF utf8\r\n", 3},
    };
    for (const Case &c : cases) {
        QList<Csv::Record> records;
        QString error;
        int line = 0;
        EXPECT_FALSE(Csv::parse(c.text, &records, &error, &line)) << c.text.constData();
        EXPECT_EQ(line, c.line) << c.text.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

// The reader takes one record at a time from a device, a quoted field
// running over several lines included, and stops at the first malformed
// one: nothing after it is read as a record.
TEST(Csv, ReaderTakesRecordsOneByOneAndStopsAtAMalformedOne)
{
    QBuffer device;
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows, and the "a" would become part of it.
    device.setData("\xEF\xBB\xBF" "a,\"one\r\ntwo\"\r\nb,c\nbad\"quote\r\nnever,read\r\n");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    Csv::Reader reader(&device);
    QList<Csv::Record> records;
    Csv::Record record;
    while (reader.next(&record))
        records << record;
    EXPECT_EQ(show(records), "1:a|one\r\ntwo/3:b|c");
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.errorLine(), 4);
    EXPECT_EQ(reader.error(), "quote inside an unquoted field");
    EXPECT_FALSE(reader.next(&record));
}

TEST(Csv, WritesWhatItReadsBack)
{
    const QList<QStringList> rows = {
        {"plain", "", "with,comma"},
        {"quote \"here\"", "line\r\nbreak", QString::fromUtf8("ação")},
        {""},
    };
    QByteArray text;
    for (const QStringList &row : rows)
        text += Csv::record(row);
    EXPECT_TRUE(text.startsWith("plain,,\"with,comma\"\r\n"));
    QList<Csv::Record> records;
    QString error;
    int line = 0;
    ASSERT_TRUE(Csv::parse(text, &records, &error, &line));
    // Stops here on a mismatch, as the loop below indexes both lists by the same number.
    ASSERT_EQ(records.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(records.at(i).fields, rows.at(i));
}

// A value a spreadsheet would run is written with one leading apostrophe
// more; reading takes exactly that one off, so every value comes back.
TEST(Csv, GuardsFormulasAndReadsEveryValueBack)
{
    // What counts is the first character after any leading apostrophes: "''-x" is guarded because
    // of its minus sign, while "'abc" is left alone in both directions.
    const struct {
        const char *name;
        QString value;
        QString written;
    } cases[] = {
        {"equals", "=1+2", "'=1+2"},
        {"plus", "+1", "'+1"},
        {"minus", "-2", "'-2"},
        {"at", "@SUM(A1)", "'@SUM(A1)"},
        {"tab", "\tx", "'\tx"},
        {"carriage return", "\rx", "'\rx"},
        {"already guarded", "'=x", "''=x"},
        {"twice guarded", "''-x", "'''-x"},
        {"apostrophe alone", "'", "'"},
        {"apostrophe before text", "'abc", "'abc"},
        {"formula sign inside", "a=b", "a=b"},
        {"line feed first", "\nx", "\nx"},
        {"empty", "", ""},
    };
    QStringList values, written;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Csv::guardedRecord({c.value}), Csv::record({c.written}));
        EXPECT_EQ(Csv::unguarded({c.written}), QStringList{c.value});
        values << c.value;
        written << c.written;
    }
    QList<Csv::Record> records;
    QString error;
    int line = 0;
    // The values holding a carriage return or line feed must be quoted, or this one record would
    // be read as several.
    ASSERT_TRUE(Csv::parse(Csv::guardedRecord(values), &records, &error, &line));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().fields, written);
    EXPECT_EQ(Csv::unguarded(records.first().fields), values);
}

} // namespace
