/*
 * Makes text fit to stand in an LDAP filter or DN: filterValue() writes special characters as hex
 * codes, dnValue() mostly puts a backslash before them, and filter() fills a pattern through
 * filterValue().
 */
#include "platform/ldap/ldapescape.h"

namespace LdapEscape {

namespace {

    QString hexEscape(QChar c)
    {
        // Two digits suffice because filterValue() passes only ASCII characters: '*' (0x2a)
        // becomes \2a, and the zero fill turns NUL into \00.
        return QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }

} // namespace

QString filterValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '*':
        case '(':
        case ')':
        case '\\':
        case 0:
            out += hexEscape(c);
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString dnValue(const QString &value)
{
    static const QString special = QStringLiteral(",+\"\\<>;=");
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool edgeSpace = c == QLatin1Char(' ') && (i == 0 || i == value.size() - 1);
        if (c.unicode() == 0)
            out += QStringLiteral("\\00");
        else if (special.contains(c) || edgeSpace || (i == 0 && c == QLatin1Char('#')))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

QString filter(const QString &pattern, const QString &value)
{
    QString out = pattern;
    // Inserted text is not scanned again, so a value containing "%s" keeps it as typed.
    return out.replace(QLatin1String("%s"), filterValue(value));
}

} // namespace LdapEscape
