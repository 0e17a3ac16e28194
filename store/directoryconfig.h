#ifndef OSTREL_STORE_DIRECTORYCONFIG_H
#define OSTREL_STORE_DIRECTORYCONFIG_H

#include <QList>
#include <QString>
#include <QStringList>

// How a site's directory is reached and how its people become users: one
// configuration shared by every workstation of the store
// (DirectoryConfigStore). Filters take the typed name in place of "%s";
// the group filter takes the person's DN in place of "%d".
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
    QString serviceDn;         // empty: search anonymously
    QString servicePassword;   // plain in memory only; the store holds it scrambled
    int timeoutMs = 5000;
    QList<GroupMapping> groups;

    // The settings for an OpenLDAP directory (uid, inetOrgPerson,
    // groupOfNames found by member).
    static DirectoryConfig openLdap();
    // The settings for Active Directory (sAMAccountName, memberOf with
    // nested groups through the in-chain matching rule, objectGUID).
    static DirectoryConfig activeDirectory();

    bool operator==(const DirectoryConfig &o) const;
    bool operator!=(const DirectoryConfig &o) const { return !(*this == o); }
};

#endif
