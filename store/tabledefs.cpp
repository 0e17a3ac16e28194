/*
 * Builds the descriptors of the security tables in code. Small helpers make one field each, one
 * function per table puts the fields together, and descriptors() collects the tables and stamps
 * the password on them. descriptor() picks one table out of that same list, so a layout is written
 * down in one place whichever way it is asked for.
 */
#include "store/tabledefs.h"

using odb::FieldDescriptor;
using odb::FieldType;
using odb::TableDescriptor;

namespace TableDefs {

namespace {

    // Text is the one field type here that carries a size; the other helpers pass 0.
    FieldDescriptor text(const char *name, int size)
    {
        return { QLatin1String(name), FieldType::String, size };
    }

    FieldDescriptor int32(const char *name)
    {
        return { QLatin1String(name), FieldType::Integer, 0 };
    }

    FieldDescriptor int16(const char *name)
    {
        return { QLatin1String(name), FieldType::SmallInt, 0 };
    }

    FieldDescriptor date(const char *name) { return { QLatin1String(name), FieldType::Date, 0 }; }

    FieldDescriptor logical(const char *name)
    {
        return { QLatin1String(name), FieldType::Boolean, 0 };
    }

    // Leaves masterPassword for descriptors() to fill in and lookupIndexes for the table functions
    // that need one, as profiles() does.
    TableDescriptor table(const QString &fileName, const QList<FieldDescriptor> &fields,
        const QStringList &primaryKey)
    {
        TableDescriptor descriptor;
        descriptor.fileName = fileName;
        descriptor.fields = fields;
        descriptor.primaryKey = primaryKey;
        return descriptor;
    }

    TableDescriptor users()
    {
        // The key is the name, while the rights and history tables refer to a user by USER_ID,
        // which has no index of its own here.
        return table(usersFile(),
            { text("USER_NAME", UserNameSize), text("REAL_NAME", 40),
                text("USER_PWD", UserPasswordSize), int32("USER_ID"), date("LAST_PWD_CHANGE"),
                date("EXPIRATION_DATE"), logical("USER_EXPIRE"), logical("USER_ACTIVE"),
                int32("PROFILE_ID") },
            { QStringLiteral("USER_NAME") });
    }

    TableDescriptor profiles()
    {
        TableDescriptor descriptor = table(profilesFile(),
            { text("PROF_DESCRIPTION", 30), int32("PROF_ID"), int16("INTERVAL_CHANGE_PWD"),
                logical("MUST_CHANGE_PWD"), int16("HIDE_DISABLE_MENU") },
            { QStringLiteral("PROF_DESCRIPTION") });
        // A user's profile is found by its identifier at every login.
        descriptor.lookupIndexes = { { QStringLiteral("PROF_ID") } };
        return descriptor;
    }

    TableDescriptor progs()
    {
        return table(progsFile(),
            { text("MENU_NAME", 200), int32("MENU_ID"), text("MENU_CAPTION", 200),
                int16("MENU_LEVEL"), int32("MENU_PARENT") },
            { QStringLiteral("MENU_NAME") });
    }

    // The two rights tables have no key: every search in them is a scan, and
    // their rows keep the order in which they were stored.
    TableDescriptor uaccess()
    {
        return table(
            uaccessFile(), { int32("USER_ID"), int32("MENU_ID"), logical("AUTHORIZED") }, {});
    }

    TableDescriptor paccess()
    {
        return table(
            paccessFile(), { int32("PROF_ID"), int32("MENU_ID"), logical("AUTHORIZED") }, {});
    }

    TableDescriptor history()
    {
        // The key is the pair, so a user can have many rows, but not two with the same stored
        // password text.
        return table(historyFile(),
            { int32("USER_ID"), text("USER_PWD", UserPasswordSize), date("CHANGE_DATE") },
            { QStringLiteral("USER_ID"), QStringLiteral("USER_PWD") });
    }

} // namespace

QList<TableDescriptor> descriptors(const QString &masterPassword)
{
    QList<TableDescriptor> all { users(), paccess(), profiles(), progs(), uaccess(), history() };
    // Iterates by reference: with a copy, the password would be set on a temporary and lost.
    for (TableDescriptor &descriptor : all)
        descriptor.masterPassword = masterPassword;
    return all;
}

TableDescriptor descriptor(const QString &fileName, const QString &masterPassword)
{
    // Each call builds the whole list again and returns a copy of the match, so the caller owns
    // the result and may change it.
    for (const TableDescriptor &candidate : descriptors(masterPassword)) {
        if (candidate.fileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    // Where Qt's asserts are compiled out, an unknown name falls through to a default-constructed
    // descriptor.
    Q_ASSERT_X(false, "TableDefs::descriptor", "unknown security table");
    return {};
}

} // namespace TableDefs
