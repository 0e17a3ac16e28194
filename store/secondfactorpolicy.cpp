/*
 * Reads and writes the rules for one-time codes and decides who has to give one. Site settings are
 * name and value rows in mfaset, turned into a SecondFactorSettings by Read and checked as a whole
 * by Write before any row changes. A profile's requirement is simply the presence of its row in
 * mfaprof. Required joins the two: the superuser follows the site setting, other accounts follow
 * their profile.
 */
#include "store/secondfactorpolicy.h"

#include "platform/db/store.h"
#include "store/securitytables.h"
#include "store/totp.h"

#include <stdexcept>

namespace SecondFactorPolicy {

namespace {

    QString settingSql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::factorSettingTable());
    }
    QString profileSql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::factorProfileTable());
    }

    // Updates first and inserts only when no row was changed, so each name keeps a single row.
    // Write calls this inside its transaction, which keeps the two statements together.
    void put(odb::Store &store, const QString &name, const QString &value)
    {
        odb::Statement update(store, settingSql("UPDATE %1 SET VALUE = ?2 WHERE NAME = ?1"));
        update.bindAll({ name, value });
        update.step();
        if (update.changes() > 0)
            return;
        odb::Statement insert(store, settingSql("INSERT INTO %1 (NAME, VALUE) VALUES (?1, ?2)"));
        insert.bindAll({ name, value });
        insert.step();
    }

    // Text that is not an integer and a value outside low..high both give fallback: for PERIOD,
    // "abc", "0" and "4000" all leave the default of 30.
    int number(const QString &text, int fallback, int low, int high)
    {
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok && value >= low && value <= high ? value : fallback;
    }

} // namespace

SecondFactorSettings Read(odb::Store &store)
{
    // Starts from the struct's defaults and overwrites only what a usable row supplies. Rows with
    // an unknown NAME are ignored, and a SUPERUSER value other than "1" reads as false.
    SecondFactorSettings settings;
    if (!store.hasTable(SecurityTables::factorSettingTable()))
        return settings;
    odb::Statement st(store, settingSql("SELECT NAME, VALUE FROM %1"));
    st.bindAll({});
    while (st.step()) {
        const QString name = st.raw(0).toString();
        const QString value = st.raw(1).toString();
        if (name == QLatin1String("DIGITS"))
            settings.digits = number(value, settings.digits, Totp::MinDigits, Totp::MaxDigits);
        else if (name == QLatin1String("PERIOD"))
            settings.period = number(value, settings.period, 1, 3600);
        else if (name == QLatin1String("SUPERUSER"))
            settings.superuser = value == QLatin1String("1");
        else if (name == QLatin1String("ISSUER") && !value.trimmed().isEmpty())
            settings.issuer = value;
    }
    return settings;
}

void Write(odb::Store &store, const SecondFactorSettings &settings)
{
    // All checks come before the transaction, so a bad value leaves the stored settings as they
    // were. The limits for digits and period match those Read applies; otherwise a value could be
    // stored and then read back as its default.
    if (settings.digits < Totp::MinDigits || settings.digits > Totp::MaxDigits)
        throw std::invalid_argument("a one-time code has 6 to 8 digits");
    if (settings.period < 1 || settings.period > 3600)
        throw std::invalid_argument("a time step lasts 1 to 3600 seconds");
    // The limit of 80 is the width of the VALUE column in mfaset. Blanks are trimmed for the test
    // only; the issuer is stored as given.
    if (settings.issuer.trimmed().isEmpty() || settings.issuer.size() > 80)
        throw std::invalid_argument("the issuer name must have 1 to 80 characters");
    store.write([&] {
        put(store, QStringLiteral("DIGITS"), QString::number(settings.digits));
        put(store, QStringLiteral("PERIOD"), QString::number(settings.period));
        put(store, QStringLiteral("SUPERUSER"), settings.superuser ? QStringLiteral("1") : QStringLiteral("0"));
        put(store, QStringLiteral("ISSUER"), settings.issuer);
    });
}

bool ProfileRequires(odb::Store &store, int profileId)
{
    if (!store.hasTable(SecurityTables::factorProfileTable()))
        return false;
    odb::Statement st(store, profileSql("SELECT 1 FROM %1 WHERE PROF_ID = ?1"));
    st.bindAll({ profileId });
    return st.step();
}

void SetProfileRequires(odb::Store &store, int profileId, bool required)
{
    // A store made before the table marks no profile, so unmarking one
    // there has nothing to do; marking one is an engine error that loses
    // nothing.
    if (!required && !store.hasTable(SecurityTables::factorProfileTable()))
        return;
    store.write([&] {
        // Deleting first makes marking repeatable: PROF_ID is the key, so a second insert for a
        // marked profile would collide. Unmarking stops after the delete, and the return below
        // leaves only the lambda.
        odb::Statement remove(store, profileSql("DELETE FROM %1 WHERE PROF_ID = ?1"));
        remove.bindAll({ profileId });
        remove.step();
        if (!required)
            return;
        odb::Statement insert(store, profileSql("INSERT INTO %1 (PROF_ID) VALUES (?1)"));
        insert.bindAll({ profileId });
        insert.step();
    });
}

bool Required(odb::Store &store, bool superuser, int profileId)
{
    // The profile is not consulted for the superuser, so marking that account's profile has no
    // effect on it.
    if (superuser)
        return Read(store).superuser;
    return ProfileRequires(store, profileId);
}

} // namespace SecondFactorPolicy
