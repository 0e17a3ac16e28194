/*
 * Decides who administers from two sources: a fixed superuser name, and a table in which the mere
 * presence of a profile's row is its mark. IsAdministrator reaches that table by joining it to
 * Users through the account's profile, so a changed mark counts from the next call on.
 */
#include "store/administrators.h"

#include "platform/db/store.h"
#include "store/securitytables.h"
#include "store/tabledefs.h"

namespace Administrators {

namespace {

    const QString Superuser = QStringLiteral("master");

    QString sql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::administeringTable());
    }

} // namespace

bool IsAdministeringProfile(odb::Store &store, int profileId)
{
    odb::Statement st(store, sql("SELECT PROF_ID FROM %1 WHERE PROF_ID = ?1"));
    st.bindAll({profileId});
    return st.step();
}

void SetAdministering(odb::Store &store, int profileId, bool administering)
{
    // Deleting first means that marking a profile twice still leaves one row, and unmarking one
    // that has no row changes nothing.
    store.write([&] {
        odb::Statement del(store, sql("DELETE FROM %1 WHERE PROF_ID = ?1"));
        del.bindAll({profileId});
        del.step();
        if (administering) {
            odb::Statement ins(store, sql("INSERT INTO %1 (PROF_ID) VALUES (?1)"));
            ins.bindAll({profileId});
            ins.step();
        }
    });
}

QList<int> AdministeringProfiles(odb::Store &store)
{
    QList<int> ids;
    odb::Statement st(store, sql("SELECT PROF_ID FROM %1 ORDER BY PROF_ID"));
    while (st.step())
        ids << int(st.int64(0));
    return ids;
}

bool IsAdministrator(odb::Store &store, const QString &userName)
{
    if (userName.isEmpty() || userName.size() > TableDefs::UserNameSize)
        return false;
    // Answered before the query, so the superuser needs neither a Users row nor a marked profile.
    if (userName == Superuser)
        return true;
    odb::Statement st(store, sql("SELECT u.USER_NAME, u.USER_ACTIVE FROM Users u"
                                 " JOIN %1 a ON a.PROF_ID = u.PROFILE_ID WHERE u.USER_NAME = ?1"));
    st.bindAll({userName});
    // The key lookup of a text column may ignore case on some engines: the
    // name must be this one exactly.
    while (st.step()) {
        // Asked for "ana", such an engine may return "Ana" first; the loop passes over it and
        // reads on.
        if (st.raw(0).toString() == userName && st.value(1, odb::FieldType::Boolean).toBool())
            return true;
    }
    return false;
}

} // namespace Administrators
