/*
 * Describes the layout of the account-security tables and creates those a store lacks. Small
 * builder functions each return one or more TableDescriptors, descriptors gathers them and stamps
 * the master password on each, and Ensure compares that list with the store. Ensure takes its
 * names from the same list, so a table added to descriptors is also checked for and created.
 * Existing tables are skipped whole: a changed field or size here does not reach a store that
 * already has the table.
 */
#include "store/securitytables.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "store/tabledefs.h"

#include <algorithm>

using odb::FieldDescriptor;
using odb::FieldType;
using odb::TableDescriptor;

namespace SecurityTables {

namespace {

    // Sizes count characters. The 19 used for times is the length of "yyyy-MM-dd hh:mm:ss": ten
    // for the date, one blank, eight for the time.
    FieldDescriptor text(const char *name, int size)
    {
        return { QLatin1String(name), FieldType::String, size };
    }

    TableDescriptor events()
    {
        TableDescriptor d;
        d.fileName = eventsFile();
        // No key: rows keep the order in which they were recorded. The engine
        // indexes the first two columns (time, then time with workstation),
        // which serves the newest-first list and the retention purge.
        d.fields = { text("EVENT_TIME", 19), text("WORKSTATION", WorkstationSize),
            text("OS_USER", OsUserSize), text("USER_NAME", EventUserSize),
            text("KIND", KindSize), text("DETAIL", DetailSize) };
        return d;
    }

    // Keyed by the name where pwdChange uses USER_ID, so a renamed user keeps this row only if the
    // row's name is changed as well.
    TableDescriptor state()
    {
        TableDescriptor d;
        d.fileName = stateFile();
        d.fields = { text("USER_NAME", TableDefs::UserNameSize),
            { QStringLiteral("FAILURES"), FieldType::Integer, 0 }, text("FIRST_FAILURE", 19),
            text("LOCKED_UNTIL", 19), text("LAST_LOGIN", 19),
            text("LAST_WORKSTATION", WorkstationSize) };
        d.primaryKey = QStringList { QStringLiteral("USER_NAME") };
        return d;
    }

    TableDescriptor pwdChange()
    {
        TableDescriptor d;
        d.fileName = pwdChangeFile();
        d.fields = { { QStringLiteral("USER_ID"), FieldType::Integer, 0 }, text("SINCE", 19) };
        d.primaryKey = QStringList { QStringLiteral("USER_ID") };
        return d;
    }

    // The size is 0 because only text fields give a width here.
    FieldDescriptor integer(const char *name)
    {
        return { QLatin1String(name), FieldType::Integer, 0 };
    }

    TableDescriptor policy()
    {
        TableDescriptor d;
        d.fileName = policyFile();
        d.fields = { integer("POLICY_ID"), integer("MIN_LENGTH"), integer("MIN_CLASSES"),
            integer("MAX_REPEAT"), integer("DICT_CHECK"), integer("USER_CHECK"),
            integer("PROFILE_MIN"), integer("CHANGE_STRICTER"), text("SITE_WORDS", SiteWordsSize),
            text("CHANGED_AT", 19) };
        d.primaryKey = QStringList { QStringLiteral("POLICY_ID") };
        return d;
    }

    TableDescriptor profileMinimum()
    {
        TableDescriptor d;
        d.fileName = profileMinimumFile();
        d.fields = { integer("PROF_ID"), integer("MIN_LENGTH") };
        d.primaryKey = QStringList { QStringLiteral("PROF_ID") };
        return d;
    }

    // SECRET is hexadecimal at two digits a byte, so 128 characters hold a key of up to 64 bytes.
    TableDescriptor secrets()
    {
        TableDescriptor d;
        d.fileName = secretsFile();
        d.fields = { text("NAME", 40), text("SECRET", 128) };
        d.primaryKey = QStringList { QStringLiteral("NAME") };
        return d;
    }

    // The first field becomes the primary key, so its place in the list matters and the list must
    // not be empty. Passing PROF_ID alone gives a one-column table in which the presence of a row
    // is the whole information.
    TableDescriptor keyed(const QString &file, const QList<FieldDescriptor> &fields)
    {
        TableDescriptor d;
        d.fileName = file;
        d.fields = fields;
        d.primaryKey = QStringList { fields.first().name };
        return d;
    }

    // An account has several recovery codes, so USER_ID cannot be the key of that table as it is
    // for the factor's own row. The VALUE width of 80 is also the limit SecondFactorPolicy::Write
    // sets for the issuer name; change them together.
    QList<TableDescriptor> secondFactor()
    {
        TableDescriptor codes;
        codes.fileName = recoveryCodeFile();
        // No key: the engine's lookup index on the first two columns finds
        // an account's codes.
        codes.fields = { integer("USER_ID"), text("SALT", 32), text("HASH", 64) };
        return { keyed(factorKeyFile(),
                     { integer("USER_ID"), text("SECRET", 64), text("ENROLLED", 19),
                         integer("LAST_STEP") }),
            codes, keyed(factorProfileFile(), { integer("PROF_ID") }),
            keyed(factorSettingFile(), { text("NAME", 20), text("VALUE", 80) }) };
    }

    // SERVICE_PWD holds hexadecimal text, so its 256 characters stand for at most 128 scrambled
    // bytes.
    TableDescriptor directory()
    {
        TableDescriptor d;
        d.fileName = directoryFile();
        d.fields = { integer("CONFIG_ID"), integer("ENABLED"), text("URIS", DirUrisSize),
            integer("START_TLS"), integer("ALLOW_PLAIN"), text("CA_FILE", DirTextSize),
            text("BASE_DN", DirTextSize), text("USER_FILTER", DirTextSize),
            text("DISPLAY_ATTR", DirAttributeSize), text("ID_ATTR", DirAttributeSize),
            text("MEMBER_ATTR", DirAttributeSize), text("GROUP_FILTER", DirTextSize),
            text("SERVICE_DN", DirTextSize), text("SERVICE_PWD", DirSecretSize),
            integer("TIMEOUT_MS"), text("CHANGED_AT", 19) };
        d.primaryKey = QStringList { QStringLiteral("CONFIG_ID") };
        return d;
    }

    // The key is the place in the list, not the group, so the table itself allows one group at
    // several positions.
    TableDescriptor directoryGroups()
    {
        TableDescriptor d;
        d.fileName = directoryGroupsFile();
        d.fields = { integer("POSITION"), text("GROUP_NAME", DirTextSize), integer("PROF_ID") };
        d.primaryKey = QStringList { QStringLiteral("POSITION") };
        return d;
    }

    TableDescriptor directoryBind()
    {
        return keyed(directoryBindFile(), { integer("CONFIG_ID"), text("BIND_NAME", DirTextSize) });
    }

    // With DIR_ID as the key, a directory identity is linked to at most one user. USER_NAME is an
    // ordinary field, so the table does not stop two identities from naming the same user.
    TableDescriptor directoryLinks()
    {
        TableDescriptor d;
        d.fileName = directoryLinksFile();
        d.fields = { text("DIR_ID", DirIdSize), text("USER_NAME", TableDefs::UserNameSize),
            text("DIR_NAME", DirTextSize), text("LINKED_AT", 19) };
        d.primaryKey = QStringList { QStringLiteral("DIR_ID") };
        return d;
    }

    // Rows are keyed by SESSION_ID, so one user can have several sessions at once, on one
    // workstation or on many.
    QList<TableDescriptor> sessions()
    {
        return { keyed(sessionsFile(),
                     { integer("SESSION_ID"), text("USER_NAME", TableDefs::UserNameSize),
                         text("WORKSTATION", WorkstationSize), text("OS_USER", OsUserSize),
                         integer("PROCESS"), text("STARTED", 19), text("LAST_SEEN", 19),
                         text("ENDED", 19), text("END_REASON", 20), text("NOTE", DetailSize) }),
            keyed(sessionSettingFile(), { text("NAME", 20), text("VALUE", 80) }) };
    }

    // PWD_REF is the key because one user can own several rows, the current password and the
    // history entries. A bcrypt string is 60 characters long and fits the 64 of HASH.
    QList<TableDescriptor> siteSecurity()
    {
        return { keyed(passwordHashFile(),
                     { text("PWD_REF", PasswordRefSize), integer("USER_ID"),
                         text("HASH", PasswordHashSize), text("SET_AT", 19) }),
            keyed(administeringFile(), { integer("PROF_ID") }),
            keyed(siteSettingFile(),
                { text("NAME", SiteSettingNameSize), text("VALUE", SiteSettingValueSize) }) };
    }

} // namespace

QList<TableDescriptor> descriptors(const QString &masterPassword)
{
    QList<TableDescriptor> all { events(), state(), pwdChange(), policy(), profileMinimum(),
        secrets(), directory(), directoryGroups(), directoryLinks(), directoryBind() };
    all += secondFactor();
    all += sessions();
    all += siteSecurity();
    // The loop takes references because it changes the list's own elements; the builders above
    // leave masterPassword unset.
    for (TableDescriptor &d : all)
        d.masterPassword = masterPassword;
    return all;
}

void Ensure(odb::Database &db, const QString &masterPassword)
{
    odb::Store &store = db.store();
    // Every login asks; the store remembers the tables it found, so the
    // usual answer comes from the names alone, without building a layout.
    static const QStringList names = [] {
        QStringList out;
        // Only names are needed here, so no password is passed. The part before the first dot is
        // the table's name in statements: "mfakey.db" gives "mfakey", as factorKeyTable() does.
        // The list is built once per process.
        for (const TableDescriptor &d : descriptors(QString()))
            out << d.fileName.section(QLatin1Char('.'), 0, 0);
        return out;
    }();
    if (std::all_of(names.begin(), names.end(), [&](const QString &name) { return store.hasTable(name); }))
        return;
    for (const TableDescriptor &d : descriptors(masterPassword)) {
        // Asked again for each table, since the quick test above only says that at least one is
        // missing.
        if (store.hasTable(d.fileName.section(QLatin1Char('.'), 0, 0)))
            continue;
        try {
            db.createTable(d);
        } catch (const odb::EDBEngineError &error) {
            // Another process may create the table between hasTable and createTable; that outcome
            // is as good as creating it here, so the loop goes on. Any other engine error reaches
            // the caller and ends the loop, and a later call skips the tables it finds and tries
            // the rest.
            if (error.errorCode() != odb::TableExists)
                throw;
        }
    }
}

} // namespace SecurityTables
