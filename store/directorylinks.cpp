/*
 * Records which users row belongs to which directory person, keyed by the person's stable
 * identifier, with the last login name kept beside it. Lookups go from identifier, login name or
 * user name to the link. They answer with nothing when the table is absent, so callers can ask on
 * a store that has no directory set up. Adding and renaming don't make that check and need the
 * table to exist. Each change runs through the store's write call.
 */
#include "store/directorylinks.h"

#include "platform/db/field.h"
#include "platform/db/store.h"
#include "store/securityclock.h"
#include "store/securitytables.h"

namespace DirectoryLinks {

namespace {

    QString sql(const char *text)
    {
        return QString::fromLatin1(text).replace(QLatin1String("%1"), SecurityTables::directoryLinksTable());
    }

    bool hasLinks(odb::Store &store) { return store.hasTable(SecurityTables::directoryLinksTable()); }

    QString string(const odb::Statement &st, int column)
    {
        return st.value(column, odb::FieldType::String).toString();
    }

} // namespace

QString UserFor(odb::Store &store, const QString &directoryId)
{
    if (!hasLinks(store) || directoryId.isEmpty())
        return {};
    odb::Statement st(store, sql("SELECT USER_NAME FROM %1 WHERE DIR_ID = ?1"));
    st.bindAll({ directoryId });
    return st.step() ? string(st, 0) : QString();
}

// Several links can hold the same login name, as only the identifier and the user name are kept
// unique by Add. The sort makes the answer predictable then: the first user name in order.
QString UserNamed(odb::Store &store, const QString &directoryName)
{
    if (!hasLinks(store) || directoryName.isEmpty())
        return {};
    odb::Statement st(store, sql("SELECT USER_NAME FROM %1 WHERE DIR_NAME = ?1 ORDER BY USER_NAME"));
    st.bindAll({ directoryName });
    return st.step() ? string(st, 0) : QString();
}

Link LinkOf(odb::Store &store, const QString &userName)
{
    Link link;
    if (!hasLinks(store))
        return link;
    odb::Statement st(store, sql("SELECT DIR_ID, USER_NAME, DIR_NAME FROM %1 WHERE USER_NAME = ?1"));
    st.bindAll({ userName });
    if (st.step())
        link = { string(st, 0), string(st, 1), string(st, 2) };
    return link;
}

// Relies on LinkOf returning a default Link, with an empty identifier, when no row or table is
// found.
bool IsDirectoryUser(odb::Store &store, const QString &userName)
{
    return !LinkOf(store, userName).directoryId.isEmpty();
}

QList<Link> All(odb::Store &store)
{
    QList<Link> out;
    if (!hasLinks(store))
        return out;
    odb::Statement st(store, sql("SELECT DIR_ID, USER_NAME, DIR_NAME FROM %1 ORDER BY USER_NAME"));
    while (st.step())
        out.append({ string(st, 0), string(st, 1), string(st, 2) });
    return out;
}

void Add(odb::Store &store, const QString &directoryId, const QString &userName, const QString &directoryName)
{
    store.write([&] {
        // Clears both sides so that neither ends up with two links. With A linked to ann and B to
        // bob, adding A to bob removes both rows and leaves A linked to bob; ann and B are then
        // unlinked.
        odb::Statement remove(store, sql("DELETE FROM %1 WHERE DIR_ID = ?1 OR USER_NAME = ?2"));
        remove.bindAll({ directoryId, userName });
        remove.step();
        odb::Statement insert(store, sql("INSERT INTO %1 (DIR_ID, USER_NAME, DIR_NAME, LINKED_AT)"
                                         " VALUES (?1, ?2, ?3, ?4)"));
        // The login name is cut to the column's size instead of being refused, so a long name
        // doesn't stop the link.
        insert.bindAll({ directoryId, userName, directoryName.left(SecurityTables::DirTextSize),
            SecurityClock::toText(SecurityClock::now()) });
        insert.step();
    });
}

void Rename(odb::Store &store, const QString &directoryId, const QString &directoryName)
{
    store.write([&] {
        // Changes the recorded name only, leaving the users row and LINKED_AT alone. An unknown
        // identifier matches no row, and no link is created.
        odb::Statement st(store, sql("UPDATE %1 SET DIR_NAME = ?2 WHERE DIR_ID = ?1"));
        st.bindAll({ directoryId, directoryName.left(SecurityTables::DirTextSize) });
        st.step();
    });
}

void Remove(odb::Store &store, const QString &userName)
{
    // Returns before opening a write, so deleting a user works on a store without the links table.
    if (!hasLinks(store))
        return;
    store.write([&] {
        odb::Statement st(store, sql("DELETE FROM %1 WHERE USER_NAME = ?1"));
        st.bindAll({ userName });
        st.step();
    });
}

} // namespace DirectoryLinks
