/*
 * Keeps one site-wide password policy in a single row, POLICY_ID 1, and optional minimum lengths
 * per profile in a second table. Reads look for the table first and fall back to the defaults or
 * 0, while Save and SetProfileMinimum need it to exist. Both writers replace a row by deleting and
 * inserting inside one store.write. Save also reads the old policy there, to decide whether
 * accounts must be marked. MinimumFor joins the two tables' values for one account.
 */
#include "store/passwordpolicystore.h"

#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/forcedpasswordchange.h"
#include "store/securityclock.h"
#include "store/securitytables.h"

namespace PasswordPolicyStore {

namespace {

    // Statements name the tables by the descriptors' names: %1 the policy,
    // %2 the profiles' minimums (both placeholders are always filled).
    QString sql(const char *text)
    {
        // Replaced by name because arg() fills the lowest number present: a statement holding only
        // %2 would get the policy table's name there.
        return QString::fromLatin1(text)
            .replace(QLatin1String("%1"), SecurityTables::policyTable())
            .replace(QLatin1String("%2"), SecurityTables::profileMinimumTable());
    }

    bool hasPolicy(odb::Store &store) { return store.hasTable(SecurityTables::policyTable()); }

    bool hasProfileMinimums(odb::Store &store)
    {
        return store.hasTable(SecurityTables::profileMinimumTable());
    }

    int integer(const odb::Statement &st, int column)
    {
        return st.value(column, odb::FieldType::Integer).toInt();
    }

    int markEveryAccount(odb::Store &store)
    {
        // The query runs to its end before Require is first called, so nothing done to an account
        // can affect the rows still being read.
        QList<int> ids;
        odb::Statement users(store, QStringLiteral("SELECT USER_ID FROM Users"
                                                   " WHERE USER_NAME <> 'master'"));
        while (users.step())
            ids.append(integer(users, 0));
        for (int id : ids)
            ForcedPasswordChange::Require(store, id);
        // Counts the accounts passed to Require, including those that were marked already.
        return int(ids.size());
    }

} // namespace

bool IsSet(odb::Store &store)
{
    if (!hasPolicy(store))
        return false;
    odb::Statement st(store, sql("SELECT 1 FROM %1 WHERE POLICY_ID = 1"));
    return st.step();
}

PasswordPolicy Read(odb::Store &store)
{
    PasswordPolicy policy;
    if (!hasPolicy(store))
        return policy;
    odb::Statement st(store, sql("SELECT MIN_LENGTH, MIN_CLASSES, MAX_REPEAT, DICT_CHECK,"
                                 " USER_CHECK, PROFILE_MIN, CHANGE_STRICTER, SITE_WORDS"
                                 " FROM %1 WHERE POLICY_ID = 1"));
    if (!st.step())
        return policy;
    // The column numbers follow the SELECT list above; a column added in the middle shifts the
    // ones after it.
    policy.minLength = integer(st, 0);
    policy.minClasses = integer(st, 1);
    policy.maxRepeat = integer(st, 2);
    policy.dictionaryCheck = integer(st, 3) != 0;
    policy.userCheck = integer(st, 4) != 0;
    policy.profileMinimum = integer(st, 5) != 0;
    policy.changeWhenStricter = integer(st, 6) != 0;
    policy.siteWords = PasswordPolicy::parseWords(st.value(7, odb::FieldType::String).toString());
    return policy.bounded();
}

int Save(odb::Store &store, const PasswordPolicy &wanted)
{
    // Bounded first, so that the size check, the comparison with the old policy and the stored row
    // all use the same values.
    const PasswordPolicy policy = wanted.bounded();
    if (policy.siteWordsText().size() > SecurityTables::SiteWordsSize)
        throw Exception(QStringLiteral("The site words take more than %1 characters.")
                            .arg(SecurityTables::SiteWordsSize));
    int marked = 0;
    store.write([&] {
        // Must come before the DELETE: afterwards Read would find no row and return the defaults.
        // On a first save the comparison is with the defaults for that same reason.
        const PasswordPolicy before = Read(store);
        odb::Statement remove(store, sql("DELETE FROM %1 WHERE POLICY_ID = 1"));
        remove.step();
        odb::Statement insert(store, sql("INSERT INTO %1 (POLICY_ID, MIN_LENGTH, MIN_CLASSES,"
                                         " MAX_REPEAT, DICT_CHECK, USER_CHECK, PROFILE_MIN,"
                                         " CHANGE_STRICTER, SITE_WORDS, CHANGED_AT)"
                                         " VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        insert.bindAll({ policy.minLength, policy.minClasses, policy.maxRepeat,
            int(policy.dictionaryCheck), int(policy.userCheck), int(policy.profileMinimum),
            int(policy.changeWhenStricter), policy.siteWordsText(),
            SecurityClock::toText(SecurityClock::now()) });
        insert.step();
        // The new policy's own switch decides, not the old one's. Marking shares the transaction,
        // so a failure here also undoes the new policy.
        if (policy.changeWhenStricter && policy.isStricter(before))
            marked = markEveryAccount(store);
    });
    return marked;
}

int ProfileMinimum(odb::Store &store, int profileId)
{
    if (!hasProfileMinimums(store))
        return 0;
    odb::Statement st(store, sql("SELECT MIN_LENGTH FROM %2 WHERE PROF_ID = ?1"));
    st.bindAll({ profileId });
    return st.step() ? integer(st, 0) : 0;
}

QMap<int, int> ProfileMinimums(odb::Store &store)
{
    QMap<int, int> out;
    if (!hasProfileMinimums(store))
        return out;
    odb::Statement st(store, sql("SELECT PROF_ID, MIN_LENGTH FROM %2"));
    while (st.step())
        out.insert(integer(st, 0), integer(st, 1));
    return out;
}

void SetProfileMinimum(odb::Store &store, int profileId, int minLength)
{
    // A negative length becomes 0 and so removes the minimum.
    const int bounded = qBound(0, minLength, PasswordPolicy::longest());
    store.write([&] {
        odb::Statement remove(store, sql("DELETE FROM %2 WHERE PROF_ID = ?1"));
        remove.bindAll({ profileId });
        remove.step();
        // No row and 0 mean the same to ProfileMinimum, so 0 is not stored. The return leaves only
        // the lambda; the DELETE stands.
        if (bounded == 0)
            return;
        odb::Statement insert(store, sql("INSERT INTO %2 (PROF_ID, MIN_LENGTH) VALUES (?1, ?2)"));
        insert.bindAll({ profileId, bounded });
        insert.step();
    });
}

int MinimumFor(odb::Store &store, const PasswordPolicy &policy, int profileId)
{
    const int site = policy.bounded().minLength;
    if (!policy.profileMinimum || profileId == 0)
        return site;
    // A profile can raise the site's minimum but not lower it: with a site minimum of 8, a
    // profile's 12 gives 12, and its 6 or 0 gives 8.
    return qMax(site, ProfileMinimum(store, profileId));
}

} // namespace PasswordPolicyStore
