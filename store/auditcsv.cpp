/*
 * Builds the export from the inside out: text() puts header() before the event lines, and both
 * pass every value through field(), so quoting happens in one place.
 */
#include "store/auditcsv.h"

#include "store/securityclock.h"
#include "store/spreadsheetcell.h"
#include "texts/catalog.h"

#include <QStringList>

namespace AuditCsv {

namespace {

    // Time, workstation, OS user, user, kind, detail: the audit page's titles.
    const int ColumnTitles[] = { 40166, 40167, 40168, 40169, 40170, 40171 };

} // namespace

QString field(const QString &text)
{
    // The guard runs before the quoting, so that whatever it adds lands inside the quotes; a"b
    // then becomes "a""b".
    QString value = SpreadsheetCell::guarded(text);
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString header(const QString &lineEnd)
{
    QStringList titles;
    for (int id : ColumnTitles)
        titles.append(field(Catalog::text(id)));
    return titles.join(QLatin1Char(',')) + lineEnd;
}

QString line(const AuditTrail::Event &e, const QString &lineEnd)
{
    // The order must stay that of ColumnTitles, since nothing else ties a value to its title.
    const QStringList fields = { field(SecurityClock::toText(e.time)), field(e.workstation),
        field(e.osUser), field(e.userName), field(e.kind), field(e.detail) };
    return fields.join(QLatin1Char(',')) + lineEnd;
}

QString text(const QList<AuditTrail::Event> &events, const QString &lineEnd)
{
    // Without events the result is the title line alone.
    QString out = header(lineEnd);
    for (const AuditTrail::Event &e : events)
        out += line(e, lineEnd);
    return out;
}

} // namespace AuditCsv
