#ifndef OSTREL_STORE_AUDITCSV_H
#define OSTREL_STORE_AUDITCSV_H

#include "store/audittrail.h"

#include <QList>
#include <QString>

// Events of the audit trail as comma-separated values: the one form that
// both the audit page's export and ostreladmin's events write.
//
// A title line (the audit page's column titles from the catalog), then
// one line per event in the order given: time (UTC, "yyyy-MM-dd
// hh:mm:ss"), workstation, operating-system user, Ostrel user, kind code,
// detail. Every field is quoted with inner quotes doubled; a field that a
// spreadsheet would read as a formula gets a leading apostrophe (see
// SpreadsheetCell), so that a name typed by an attacker at a failed login
// cannot run as one when the file is opened.
namespace AuditCsv {

// One field as the text holds it.
QString field(const QString &text);

// The title line, ended by lineEnd.
QString header(const QString &lineEnd);
// One event's line, ended by lineEnd.
QString line(const AuditTrail::Event &event, const QString &lineEnd);

// The whole text, each line (the last included) ended by lineEnd.
QString text(const QList<AuditTrail::Event> &events, const QString &lineEnd);

} // namespace AuditCsv

#endif
