/*
 * Builds the table layouts and runs the timed loops for the engine's side of the storing, finding,
 * locating and walking figures. The caller creates the tables from the layouts, fills them and
 * passes them in open. The lookups depend on the filling: names must come from engineUserName and
 * identifiers must run from 1 to EngineUsers, or a loop reports an error through the benchmark
 * state.
 */
#include "engineops.h"

#include "platform/db/field.h"
#include "platform/db/table.h"

namespace bench {

odb::TableDescriptor engineUsersLayout(const QString &file, const QString &password)
{
    odb::TableDescriptor t;
    t.fileName = file;
    t.masterPassword = password;
    t.fields = {{"USER_NAME", odb::FieldType::String, 10}, {"REAL_NAME", odb::FieldType::String, 40},
                {"USER_PWD", odb::FieldType::String, 20},  {"USER_ID", odb::FieldType::Integer, 0},
                {"LAST_PWD_CHANGE", odb::FieldType::Date, 0}, {"EXPIRATION_DATE", odb::FieldType::Date, 0},
                {"USER_EXPIRE", odb::FieldType::Boolean, 0}, {"USER_ACTIVE", odb::FieldType::Boolean, 0},
                {"PROFILE_ID", odb::FieldType::Integer, 0}};
    t.primaryKey = QStringList{"USER_NAME"};
    return t;
}

odb::TableDescriptor engineRightsLayout(const QString &password)
{
    odb::TableDescriptor t;
    t.fileName = "uaccess.db";
    t.masterPassword = password;
    t.fields = {{"USER_ID", odb::FieldType::Integer, 0}, {"MENU_ID", odb::FieldType::Integer, 0},
                {"AUTHORIZED", odb::FieldType::Boolean, 0}};
    return t;
}

QString engineUserName(int n)
{
    // Padded with zeros to six digits: 42 gives u000042. From 1000000 on the number grows to seven
    // digits and text order no longer follows n.
    return QStringLiteral("u%1").arg(n, 6, 10, QLatin1Char('0'));
}

void readRow(const QList<odb::Field *> &fields)
{
    // DoNotOptimize keeps the compiler from dropping reads whose values are otherwise unused.
    for (odb::Field *field : fields)
        benchmark::DoNotOptimize(field->value());
}

void postRows(benchmark::State &state, odb::Table &posted, int &counter)
{
    for (auto _ : state) {
        const int n = counter++;
        posted.append();
        // The "o" prefix keeps these keys apart from the "p" names that the plain side stores in
        // the same table.
        posted.fieldByName("USER_NAME")->setAsString(QStringLiteral("o%1").arg(n));
        posted.fieldByName("USER_ID")->setAsInteger(n);
        posted.fieldByName("USER_ACTIVE")->setAsBoolean(true);
        posted.post();
    }
}

void findKeys(benchmark::State &state, odb::Table &users)
{
    // Fetched once, outside the timed loop; the same field objects then give the values of
    // whichever record is current.
    const QList<odb::Field *> fields = users.fields();
    int i = 0;
    for (auto _ : state) {
        if (!users.findKey({engineUserName(i++ % EngineUsers)}))
            state.SkipWithError("not found");
        readRow(fields);
    }
}

void locateRows(benchmark::State &state, odb::Table &users)
{
    const QList<odb::Field *> fields = users.fields();
    int i = 0;
    for (auto _ : state) {
        // Identifiers start at 1, so i = 0 looks for 1, i = 999 for 1000, and i = 1000 wraps back
        // to 1.
        if (!users.locate("USER_ID", {i++ % EngineUsers + 1}))
            state.SkipWithError("not found");
        readRow(fields);
    }
}

void walkTable(benchmark::State &state, odb::Table &table, int rows)
{
    const QList<odb::Field *> fields = table.fields();
    for (auto _ : state) {
        int seen = 0;
        for (table.first(); !table.eof(); table.next()) {
            readRow(fields);
            ++seen;
        }
        // A walk that stops early or repeats rows would give a misleading time, so the count is
        // checked on each pass.
        if (seen != rows)
            state.SkipWithError("wrong row count");
    }
}

} // namespace bench
