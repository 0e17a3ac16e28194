/*
 * Builds ready-made directory settings and turns a typed login name into the name a person binds
 * with. The two presets fill in filters and attributes and, given a base DN, a bind template whose
 * "%s" stays in place until login. bindName later fills that placeholder, treating DN templates
 * and logon names differently. Nothing here contacts a server or keeps state.
 */
#include "store/directoryconfig.h"

#include "platform/ldap/ldapescape.h"

DirectoryConfig DirectoryConfig::openLdap(const QString &baseDn)
{
    DirectoryConfig c;
    // Without a base DN the template stays empty, so bindsAsPerson() is false for this preset.
    if (!baseDn.isEmpty())
        c.bindTemplate = QStringLiteral("uid=%s,ou=people,") + baseDn;
    c.userFilter = QStringLiteral("(&(objectClass=inetOrgPerson)(uid=%s))");
    c.displayAttribute = QStringLiteral("displayName");
    c.idAttribute = QStringLiteral("entryUUID");
    c.groupFilter = QStringLiteral("(&(objectClass=groupOfNames)(member=%d))");
    return c;
}

namespace {

// "DC=example,DC=com" -> "example.com"; empty when base has no DC part.
QString domainOf(const QString &baseDn)
{
    QStringList parts;
    // "OU=shop,DC=example,DC=com" gives the parts "example" and "com"; the OU is passed over.
    for (const QString &rdn : baseDn.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString type = rdn.section(QLatin1Char('='), 0, 0).trimmed();
        if (type.compare(QLatin1String("dc"), Qt::CaseInsensitive) == 0)
            parts << rdn.section(QLatin1Char('='), 1).trimmed();
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace

DirectoryConfig DirectoryConfig::activeDirectory(const QString &baseDn)
{
    DirectoryConfig c;
    const QString domain = domainOf(baseDn);
    if (!domain.isEmpty())
        c.bindTemplate = QStringLiteral("%s@") + domain;
    c.userFilter = QStringLiteral("(&(objectClass=user)(sAMAccountName=%s))");
    c.displayAttribute = QStringLiteral("displayName");
    c.idAttribute = QStringLiteral("objectGUID");
    // Group search with LDAP_MATCHING_RULE_IN_CHAIN: nested groups count.
    c.groupFilter = QStringLiteral("(&(objectClass=group)(member:1.2.840.113556.1.4.1941:=%d))");
    return c;
}

// A new field must be added here too, or a change to it goes unnoticed. Lists compare in order, so
// the same servers in another order differ.
bool DirectoryConfig::operator==(const DirectoryConfig &o) const
{
    return enabled == o.enabled && uris == o.uris && startTls == o.startTls && allowPlain == o.allowPlain
        && caFile == o.caFile && baseDn == o.baseDn && userFilter == o.userFilter
        && displayAttribute == o.displayAttribute && idAttribute == o.idAttribute
        && memberAttribute == o.memberAttribute && groupFilter == o.groupFilter
        && bindTemplate == o.bindTemplate && serviceDn == o.serviceDn
        && servicePassword == o.servicePassword && timeoutMs == o.timeoutMs && groups == o.groups;
}

bool DirectoryConfig::isDnTemplate(const QString &bindTemplate)
{
    return bindTemplate.contains(QLatin1Char('='));
}

QString DirectoryConfig::bindName(const QString &bindTemplate, const QString &name)
{
    if (name.isEmpty())
        return {};
    QString out = bindTemplate;
    // A DN template escapes special characters instead of refusing them, so the checks below
    // concern logon names only.
    if (isDnTemplate(bindTemplate))
        return out.replace(QLatin1String("%s"), LdapEscape::dnValue(name));
    if (name.startsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char(' ')))
        return {};
    for (const QChar c : name)
        if (c == QLatin1Char('@') || c == QLatin1Char('\\') || c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            return {};
    // "EXAMPLE\%s" with "ann" gives "EXAMPLE\ann"; "ann@other" has already returned empty.
    return out.replace(QLatin1String("%s"), name);
}
