#ifndef OSTREL_ADMIN_RIGHTSREPORT_H
#define OSTREL_ADMIN_RIGHTSREPORT_H

#include "component/rightsexplanation.h"

#include <QList>
#include <QString>

// The effective-rights report of one user: a title, then every item with
// its outcome, its reason and whether the user's right differs from the
// profile's. Texts and headings come from the catalog.
namespace RightsReport {

// Plain text, one line per item, indented by its depth in the menu.
QString text(const TRightsExplanation &explanation, const QList<TItemRight> &items);
// A rich-text table, the form the PDF is made from.
QString html(const TRightsExplanation &explanation, const QList<TItemRight> &items);
// Writes the report as a PDF file (A4). False when the file cannot be
// written; nothing is left behind then.
// REQUIRES: a QGuiApplication exists.
bool savePdf(const TRightsExplanation &explanation, const QList<TItemRight> &items,
             const QString &path);

} // namespace RightsReport

#endif
