#ifndef OSTREL_STORE_DIRECTORYCONFIG_H
#define OSTREL_STORE_DIRECTORYCONFIG_H

#include <QList>
#include <QString>
#include <QStringList>

// How a site's directory is reached and how its people become users: one
// configuration shared by every workstation of the store
// (DirectoryConfigStore). Filters take the typed name in place of "%s";
// the group filter takes the person's DN in place of "%d".
//
// A login binds in one of three ways, the first that the configuration
// allows: with a service account (serviceDn) that searches the person
// before their bind; as the person themself, by the bind name that
// bindTemplate makes of the typed name, reading their own entry and groups
// with their own rights; or, with neither, searching anonymously first.
struct DirectoryConfig {
    // One directory group and the profile its members get. The first
    // mapping whose group a person is in decides.
    struct GroupMapping {
        QString group; // a group's DN, or its name (the value of its first RDN)
        int profileId = 0;
        bool operator==(const GroupMapping &o) const { return group == o.group && profileId == o.profileId; }
    };

    bool enabled = false;
    QStringList uris;          // tried in order
    bool startTls = true;      // for ldap:// servers
    bool allowPlain = false;   // plain LDAP, only when the site says so
    QString caFile;            // PEM; empty: the system's trusted CAs
    QString baseDn;
    QString userFilter;
    QString displayAttribute;
    QString idAttribute;       // the stable identifier: entryUUID or objectGUID
    QString memberAttribute;   // groups read from the person (memberOf); empty: group search
    QString groupFilter;       // finds the person's groups when memberAttribute is empty
    // The person's bind name with "%s" for the typed name: a DN
    // ("uid=%s,ou=people,dc=example,dc=com", the name escaped as an RDN
    // value) or a logon name ("%s@example.com", "EXAMPLE\%s").
    QString bindTemplate;
    QString serviceDn;         // empty: no service account
    QString servicePassword;   // plain in memory only; the store holds it scrambled
    int timeoutMs = 5000;
    QList<GroupMapping> groups;

    // The settings for an OpenLDAP directory (uid, inetOrgPerson,
    // groupOfNames found by member), binding as the person by
    // "uid=%s,ou=people,<baseDn>" when baseDn is given.
    static DirectoryConfig openLdap(const QString &baseDn = QString());
    // The settings for Active Directory (sAMAccountName, memberOf with
    // nested groups through the in-chain matching rule, objectGUID),
    // binding as the person by "%s@<domain>" when baseDn names a domain
    // (its DC= parts).
    static DirectoryConfig activeDirectory(const QString &baseDn = QString());

    // Whether a login binds as the person without any search first: a
    // bind template and no service account.
    bool bindsAsPerson() const { return serviceDn.isEmpty() && !bindTemplate.isEmpty(); }
    // Whether the template makes a DN (it holds an '=').
    static bool isDnTemplate(const QString &bindTemplate);
    // The bind name bindTemplate makes of the typed name: the name escaped
    // as an RDN value in a DN template; as it is in a logon name, where a
    // name holding '@', '\', '/' or a control character, or starting or
    // ending with a space, makes none (empty), since it could name another
    // realm or account.
    static QString bindName(const QString &bindTemplate, const QString &name);

    bool operator==(const DirectoryConfig &o) const;
    bool operator!=(const DirectoryConfig &o) const { return !(*this == o); }
};

#endif
