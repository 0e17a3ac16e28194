/*
 * Reads and writes single name and value rows of the site settings table. Number() builds on
 * Value(), so a missing row, a NULL and an empty text all reach it as an empty string and end in
 * the fallback. Nothing is cached: each call runs its own statement.
 */
#include "store/sitesettings.h"

#include "platform/db/store.h"
#include "store/securitytables.h"

namespace SiteSettings {

namespace {

    QString sql(const char *text)
    {
        return QString::fromLatin1(text).arg(SecurityTables::siteSettingTable());
    }

} // namespace

QString Value(odb::Store &store, const QString &name)
{
    odb::Statement st(store, sql("SELECT VALUE FROM %1 WHERE NAME = ?1"));
    st.bindAll({name});
    return st.step() && !st.isNull(0) ? st.raw(0).toString() : QString();
}

int Number(odb::Store &store, const QString &name, int fallback, bool *ok)
{
    const QString text = Value(store, name).trimmed();
    bool read = false;
    // toInt() fails on empty text, on extra characters and on values outside int: " 30 " is
    // trimmed and reads as 30, while "30 min" gives fallback.
    const int value = text.toInt(&read);
    if (ok)
        *ok = read;
    return read ? value : fallback;
}

void SetValue(odb::Store &store, const QString &name, const QString &value)
{
    Q_ASSERT(name.size() <= SecurityTables::SiteSettingNameSize);
    Q_ASSERT(value.size() <= SecurityTables::SiteSettingValueSize);
    store.write([&] {
        // Deleting first means the insert leaves one row for name, whether or not there was one
        // before.
        odb::Statement del(store, sql("DELETE FROM %1 WHERE NAME = ?1"));
        del.bindAll({name});
        del.step();
        odb::Statement ins(store, sql("INSERT INTO %1 (NAME, VALUE) VALUES (?1, ?2)"));
        ins.bindAll({name, value});
        ins.step();
    });
}

void Clear(odb::Store &store, const QString &name)
{
    store.write([&] {
        odb::Statement del(store, sql("DELETE FROM %1 WHERE NAME = ?1"));
        del.bindAll({name});
        del.step();
    });
}

} // namespace SiteSettings
