#include "store/directoryconfig.h"

DirectoryConfig DirectoryConfig::openLdap()
{
    DirectoryConfig c;
    c.userFilter = QStringLiteral("(&(objectClass=inetOrgPerson)(uid=%s))");
    c.displayAttribute = QStringLiteral("displayName");
    c.idAttribute = QStringLiteral("entryUUID");
    c.groupFilter = QStringLiteral("(&(objectClass=groupOfNames)(member=%d))");
    return c;
}

DirectoryConfig DirectoryConfig::activeDirectory()
{
    DirectoryConfig c;
    c.userFilter = QStringLiteral("(&(objectClass=user)(sAMAccountName=%s))");
    c.displayAttribute = QStringLiteral("displayName");
    c.idAttribute = QStringLiteral("objectGUID");
    // Group search with LDAP_MATCHING_RULE_IN_CHAIN: nested groups count.
    c.groupFilter = QStringLiteral("(&(objectClass=group)(member:1.2.840.113556.1.4.1941:=%d))");
    return c;
}

bool DirectoryConfig::operator==(const DirectoryConfig &o) const
{
    return enabled == o.enabled && uris == o.uris && startTls == o.startTls && allowPlain == o.allowPlain
        && caFile == o.caFile && baseDn == o.baseDn && userFilter == o.userFilter
        && displayAttribute == o.displayAttribute && idAttribute == o.idAttribute
        && memberAttribute == o.memberAttribute && groupFilter == o.groupFilter && serviceDn == o.serviceDn
        && servicePassword == o.servicePassword && timeoutMs == o.timeoutMs && groups == o.groups;
}
