/*
 * Turns a user's explained menu items into a report, as plain text or as an HTML table that
 * savePdf() lays out on PDF pages. Both forms share title(), label() and differs(), so they word
 * an item alike. The items should come from the explanation passed with them, since differs()
 * looks each name up there.
 */
#include "admin/rightsreport.h"

#include "texts/catalog.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

namespace RightsReport {

namespace {

// Drops the menu's shortcut marks and adds the item name when it tells more: caption "&Open" with
// name "mnuOpen" gives "Open [mnuOpen]". An empty caption, or one equal to the name, gives the
// name alone.
QString label(const TItemRight &item)
{
    if (item.Separator)
        return Catalog::text(40212);
    QString caption = item.Caption;
    caption.remove(QLatin1Char('&'));
    return caption == item.Name || caption.isEmpty()
        ? item.Name
        : caption + QStringLiteral(" [") + item.Name + QLatin1Char(']');
}

QString differs(const TRightsExplanation &explanation, const TItemRight &item)
{
    return !item.Separator && explanation.differsFromProfile(item.Name) ? Catalog::text(40220)
                                                                        : QString();
}

QString title(const TRightsExplanation &explanation)
{
    return Catalog::format(40216, explanation.userName()) + QStringLiteral(" (")
        + Catalog::text(40024) + QStringLiteral(": ") + explanation.profileName()
        + QLatin1Char(')');
}

} // namespace

QString text(const TRightsExplanation &explanation, const QList<TItemRight> &items)
{
    QString out = title(explanation) + QLatin1Char('\n');
    for (const TItemRight &item : items) {
        // Two spaces for each level, so an item at depth 3 starts after six.
        out += QString(item.Depth * 2, QLatin1Char(' ')) + label(item) + QStringLiteral(": ")
            + TRightsExplanation::outcomeText(item.Outcome);
        if (!item.Reason.isEmpty())
            out += QStringLiteral(" - ") + item.Reason;
        const QString mark = differs(explanation, item);
        if (!mark.isEmpty())
            out += QStringLiteral(" (") + mark + QLatin1Char(')');
        out += QLatin1Char('\n');
    }
    return out;
}

QString html(const TRightsExplanation &explanation, const QList<TItemRight> &items)
{
    // arg() applies to the last literal only, not to the joined string, so a percent sign in the
    // title is never taken for a placeholder.
    QString out = QStringLiteral("<h2>") + title(explanation).toHtmlEscaped()
        + QStringLiteral("</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
                         "<tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th></tr>")
              .arg(Catalog::text(40217).toHtmlEscaped(), Catalog::text(40218).toHtmlEscaped(),
                   Catalog::text(40219).toHtmlEscaped(), Catalog::text(40220).toHtmlEscaped());
    for (const TItemRight &item : items) {
        // One arg() call fills all five places in a single pass, so a "%1" inside a caption or
        // reason stays as it is. The indent uses no-break spaces, four for each level, because
        // HTML collapses ordinary ones.
        out += QStringLiteral("<tr><td>%1%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                   .arg(QString(item.Depth * 4, QChar(0x00A0)), label(item).toHtmlEscaped(),
                        TRightsExplanation::outcomeText(item.Outcome).toHtmlEscaped(),
                        item.Reason.toHtmlEscaped(), differs(explanation, item).toHtmlEscaped());
    }
    return out + QStringLiteral("</table>");
}

bool savePdf(const TRightsExplanation &explanation, const QList<TItemRight> &items,
             const QString &path)
{
    {
        // The inner block destroys the writer before the check below, so the PDF is finished and
        // closed when its size is read.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(Catalog::format(40216, explanation.userName()));
        QTextDocument document;
        document.setHtml(html(explanation, items));
        document.print(&writer);
    }
    // QPdfWriter reports no error of its own: a file that is not there, or
    // empty, was not written.
    QFile file(path);
    if (file.exists() && file.size() > 0)
        return true;
    // Removes an empty file the writer may have left; when there is none, remove() merely returns
    // false.
    file.remove();
    return false;
}

} // namespace RightsReport
