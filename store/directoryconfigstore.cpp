/*
 * Keeps the one directory configuration of a store in three tables: a single row of settings, an
 * optional bind template and an ordered list of groups. Saving validates first, then replaces all
 * three parts inside one write, so readers don't meet a mixture of old and new. Reading starts
 * from the OpenLDAP defaults and overlays what is stored. The service password passes through a
 * scrambling step in each direction, and the server list is flattened to one text column.
 */
#include "store/directoryconfigstore.h"

#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/scrambler.h"
#include "store/securityclock.h"
#include "store/securitytables.h"

#include <QRegularExpression>

namespace DirectoryConfigStore {

namespace {

    // %1 the configuration's table, %2 the group list's, %3 the bind
    // template's.
    QString sql(const char *text)
    {
        // Only table names go in this way. Values travel as "?1", "?2" and so on, which these
        // replacements leave alone, and are bound separately.
        return QString::fromLatin1(text)
            .replace(QLatin1String("%1"), SecurityTables::directoryTable())
            .replace(QLatin1String("%2"), SecurityTables::directoryGroupsTable())
            .replace(QLatin1String("%3"), SecurityTables::directoryBindTable());
    }

    // The service password as the table password is kept: scrambled, here
    // over its UTF-8 bytes so that every character can be kept, in hex so
    // that every byte survives both stores.
    QString hide(const QString &plain)
    {
        // Hex writes two characters for each scrambled byte, so Problem measures this text, not
        // the password, against the column size.
        return QString::fromLatin1(Scrambler::ScrambleBytes(plain.toUtf8()).toHex());
    }

    // Undoes hide step by step in reverse: hex to bytes, bytes unscrambled, then read as UTF-8.
    // The two must change together, or passwords already stored become unreadable.
    QString reveal(const QString &hidden)
    {
        return QString::fromUtf8(Scrambler::UnscrambleBytes(QByteArray::fromHex(hidden.toLatin1())));
    }

    QString joinUris(const QStringList &uris) { return uris.join(QLatin1Char(' ')); }

    QStringList splitUris(const QString &text)
    {
        return text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    }

    QString tooLong(const char *what, int size)
    {
        return QStringLiteral("The %1 takes more than %2 characters.").arg(QLatin1String(what)).arg(size);
    }

    int integer(const odb::Statement &st, int column)
    {
        return st.value(column, odb::FieldType::Integer).toInt();
    }

    QString string(const odb::Statement &st, int column)
    {
        return st.value(column, odb::FieldType::String).toString();
    }

} // namespace

// A password without an account doesn't count, matching Save, which drops it.
bool KeepsServicePassword(odb::Store &store, const DirectoryConfig &config)
{
    return !odb::Store::isServerLocation(store.directory()) && !config.serviceDn.isEmpty()
        && !config.servicePassword.isEmpty();
}

// Reports the first problem found, sizes before meaning. Apart from the missing server, the checks
// also apply to a configuration that is turned off, so that one must have valid filters as well.
QString Problem(const DirectoryConfig &c)
{
    using namespace SecurityTables;
    // The values are held in the form they are stored in, so the server list is measured joined
    // and the password scrambled.
    const struct {
        const char *what;
        QString value;
        int size;
    } fields[] = {
        { "server list", joinUris(c.uris), DirUrisSize },
        { "CA file", c.caFile, DirTextSize },
        { "search base", c.baseDn, DirTextSize },
        { "user filter", c.userFilter, DirTextSize },
        { "display name attribute", c.displayAttribute, DirAttributeSize },
        { "identifier attribute", c.idAttribute, DirAttributeSize },
        { "membership attribute", c.memberAttribute, DirAttributeSize },
        { "group filter", c.groupFilter, DirTextSize },
        { "bind template", c.bindTemplate, DirTextSize },
        { "service account", c.serviceDn, DirTextSize },
        { "service password", hide(c.servicePassword), DirSecretSize },
    };
    for (const auto &f : fields)
        if (f.value.size() > f.size)
            return tooLong(f.what, f.size);
    for (const DirectoryConfig::GroupMapping &m : c.groups)
        if (m.group.size() > DirTextSize)
            return tooLong("group", DirTextSize);
    // An empty server list is accepted while the directory is off, so settings can be saved before
    // a server is known.
    if (c.enabled && c.uris.isEmpty())
        return QStringLiteral("A directory that is turned on needs a server.");
    if (!c.userFilter.contains(QLatin1String("%s")))
        return QStringLiteral("The user filter has no %s for the typed name.");
    // The template is optional, but "%s@%s" is refused, since bindName would put the typed name in
    // both places.
    if (!c.bindTemplate.isEmpty() && c.bindTemplate.count(QLatin1String("%s")) != 1)
        return QStringLiteral("The bind template must hold one %s for the typed name.");
    // The group filter matters only when groups aren't read from the person's own entry; with a
    // memberAttribute it may be empty.
    if (c.memberAttribute.isEmpty() && !c.groupFilter.contains(QLatin1String("%d")))
        return QStringLiteral("The group filter has no %d for the person's DN.");
    for (const QString &uri : c.uris)
        if (!uri.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive)
            && !uri.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive))
            return QStringLiteral("A server must be an ldap:// or ldaps:// URI: %1").arg(uri);
    // Both ends are allowed: 100 and 120000 pass, 99 and 120001 don't.
    if (c.timeoutMs < 100 || c.timeoutMs > 120000)
        return QStringLiteral("The time-out must lie between 100 ms and 120 s.");
    return {};
}

// Asks for a single column, so a caller who only needs the switch doesn't unscramble the password
// or load the groups.
bool IsEnabled(odb::Store &store)
{
    if (!store.hasTable(SecurityTables::directoryTable()))
        return false;
    odb::Statement st(store, sql("SELECT ENABLED FROM %1 WHERE CONFIG_ID = 1"));
    return st.step() && integer(st, 0) != 0;
}

DirectoryConfig Read(odb::Store &store)
{
    // These defaults come back unchanged when there is no table or row. Called without a base DN,
    // the preset leaves the bind template empty, so a missing template row below means none is
    // set.
    DirectoryConfig c = DirectoryConfig::openLdap();
    if (!store.hasTable(SecurityTables::directoryTable()))
        return c;
    odb::Statement st(store, sql("SELECT ENABLED, URIS, START_TLS, ALLOW_PLAIN, CA_FILE, BASE_DN,"
                                 " USER_FILTER, DISPLAY_ATTR, ID_ATTR, MEMBER_ATTR, GROUP_FILTER,"
                                 " SERVICE_DN, SERVICE_PWD, TIMEOUT_MS FROM %1 WHERE CONFIG_ID = 1"));
    if (!st.step())
        return c;
    c.enabled = integer(st, 0) != 0;
    c.uris = splitUris(string(st, 1));
    c.startTls = integer(st, 2) != 0;
    c.allowPlain = integer(st, 3) != 0;
    c.caFile = string(st, 4);
    c.baseDn = string(st, 5);
    c.userFilter = string(st, 6);
    c.displayAttribute = string(st, 7);
    c.idAttribute = string(st, 8);
    c.memberAttribute = string(st, 9);
    c.groupFilter = string(st, 10);
    c.serviceDn = string(st, 11);
    c.servicePassword = reveal(string(st, 12));
    c.timeoutMs = integer(st, 13);
    // The template has its own table, checked separately, so a store that has the settings but not
    // this table can still be read.
    if (store.hasTable(SecurityTables::directoryBindTable())) {
        odb::Statement bind(store, sql("SELECT BIND_NAME FROM %3 WHERE CONFIG_ID = 1"));
        if (bind.step())
            c.bindTemplate = string(bind, 0);
    }
    // The order is part of the meaning: the first mapping that fits a person decides their
    // profile.
    odb::Statement groups(store, sql("SELECT GROUP_NAME, PROF_ID FROM %2 ORDER BY POSITION"));
    while (groups.step())
        c.groups.append({ string(groups, 0), integer(groups, 1) });
    return c;
}

void Save(odb::Store &store, const DirectoryConfig &c)
{
    // Checked before the write begins, so a refused configuration leaves the stored one as it was.
    const QString problem = Problem(c);
    if (!problem.isEmpty())
        throw Exception(problem);
    // Without an account its password has no use: none is kept.
    const QString servicePassword = c.serviceDn.isEmpty() ? QString() : c.servicePassword;
    store.write([&] {
        // Deleting and inserting serves a first save and a replacement alike. The row's CONFIG_ID
        // is fixed at 1, the value the reading statements look for.
        odb::Statement remove(store, sql("DELETE FROM %1 WHERE CONFIG_ID = 1"));
        remove.step();
        odb::Statement insert(store, sql("INSERT INTO %1 (CONFIG_ID, ENABLED, URIS, START_TLS,"
                                         " ALLOW_PLAIN, CA_FILE, BASE_DN, USER_FILTER, DISPLAY_ATTR,"
                                         " ID_ATTR, MEMBER_ATTR, GROUP_FILTER, SERVICE_DN, SERVICE_PWD,"
                                         " TIMEOUT_MS, CHANGED_AT) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6,"
                                         " ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"));
        // The values must follow the order of ?1 to ?15 above. The last is the time of this save,
        // which Read doesn't fetch.
        insert.bindAll({ int(c.enabled), joinUris(c.uris), int(c.startTls), int(c.allowPlain), c.caFile,
            c.baseDn, c.userFilter, c.displayAttribute, c.idAttribute, c.memberAttribute, c.groupFilter,
            c.serviceDn, hide(servicePassword), c.timeoutMs, SecurityClock::toText(SecurityClock::now()) });
        insert.step();
        // Runs even when the new template is empty; otherwise a template the user removed would
        // come back on the next Read.
        odb::Statement unbind(store, sql("DELETE FROM %3"));
        unbind.step();
        if (!c.bindTemplate.isEmpty()) {
            odb::Statement bind(store, sql("INSERT INTO %3 (CONFIG_ID, BIND_NAME) VALUES (1, ?1)"));
            bind.bindAll({ c.bindTemplate });
            bind.step();
        }
        // The old list goes entirely, so mappings dropped from a shortened list don't linger
        // behind the new ones.
        odb::Statement clear(store, sql("DELETE FROM %2"));
        clear.step();
        for (int i = 0; i < c.groups.size(); ++i) {
            odb::Statement add(store, sql("INSERT INTO %2 (POSITION, GROUP_NAME, PROF_ID) VALUES (?1, ?2, ?3)"));
            // Positions count from 1: the first mapping is stored as 1, the second as 2, and Read
            // sorts by them.
            add.bindAll({ i + 1, c.groups.at(i).group, c.groups.at(i).profileId });
            add.step();
        }
    });
}

} // namespace DirectoryConfigStore
