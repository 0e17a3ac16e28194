/*
 * Copies the five security tables into plain lists in memory and makes their rows findable by
 * identifier or by name. read() opens the tables, holds one read transaction while it copies the
 * rows, then calls index() to fill the hashes that the lookups use. The hashes hold list
 * positions, so changing a list after read() puts the lookups out of step with it. A lookup
 * returns a pointer into a list, or null when nothing matches.
 */
#include "admintool/storecontents.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/readtransaction.h"
#include "platform/db/table.h"

#include <memory>

namespace {

std::unique_ptr<odb::Table> openTable(const QString &databaseName, const char *fileName)
{
    auto table = std::make_unique<odb::Table>();
    table->setTableName(QLatin1String(fileName));
    table->setDatabaseName(databaseName);
    table->open();
    return table;
}

// Keeps an empty field apart from a zero or false one: it becomes an invalid QVariant, a
// difference that a plain int or bool member could not hold.
QVariant nullable(const odb::Field *field)
{
    return field->isNull() ? QVariant() : field->value();
}

// Serves both rights tables, which differ here only in the owner column. The field pointers are
// fetched once, before the loop, and give the values of whichever row the table stands on.
// Repeated rows are kept in table order, since the first one for an owner and item decides later.
QList<TStoreContents::Right> readRights(odb::Table &table, const char *owner)
{
    QList<TStoreContents::Right> rights;
    odb::Field *ownerId = table.fieldByName(QLatin1String(owner));
    odb::Field *menuId = table.fieldByName(QStringLiteral("MENU_ID"));
    odb::Field *authorized = table.fieldByName(QStringLiteral("AUTHORIZED"));
    for (table.first(); !table.eof(); table.next()) {
        QVariant value;
        if (!authorized->isNull())
            value = authorized->asBoolean();
        rights.append({ownerId->asInteger(), menuId->asInteger(), value});
    }
    return rights;
}

} // namespace

TStoreContents TStoreContents::read(const QString &databaseName)
{
    auto users = openTable(databaseName, "users.DB");
    auto profiles = openTable(databaseName, "profiles.DB");
    auto progs = openTable(databaseName, "progs.DB");
    auto uaccess = openTable(databaseName, "uaccess.db");
    auto paccess = openTable(databaseName, "paccess.db");
    // Held until read() returns, so the five tables show one state of the store and a right cannot
    // refer to a user added between two of the loops.
    const odb::ReadTransaction read(users->database()->store());

    TStoreContents out;
    auto field = [](odb::Table &t, const char *name) { return t.fieldByName(QLatin1String(name)); };
    for (users->first(); !users->eof(); users->next()) {
        User u;
        u.name = field(*users, "USER_NAME")->asString();
        u.realName = field(*users, "REAL_NAME")->asString();
        u.id = field(*users, "USER_ID")->asInteger();
        u.profileId = field(*users, "PROFILE_ID")->asInteger();
        u.active = field(*users, "USER_ACTIVE")->asBoolean();
        u.expire = field(*users, "USER_EXPIRE")->asBoolean();
        u.expiration = field(*users, "EXPIRATION_DATE")->asDate();
        out.users.append(u);
    }
    for (profiles->first(); !profiles->eof(); profiles->next()) {
        Profile p;
        p.name = field(*profiles, "PROF_DESCRIPTION")->asString();
        p.id = field(*profiles, "PROF_ID")->asInteger();
        p.interval = nullable(field(*profiles, "INTERVAL_CHANGE_PWD"));
        p.mustChange = field(*profiles, "MUST_CHANGE_PWD")->asBoolean();
        p.hideDisable = nullable(field(*profiles, "HIDE_DISABLE_MENU"));
        out.profiles.append(p);
    }
    for (progs->first(); !progs->eof(); progs->next()) {
        out.items.append({field(*progs, "MENU_NAME")->asString(),
                          field(*progs, "MENU_CAPTION")->asString(),
                          field(*progs, "MENU_ID")->asInteger()});
    }
    out.userRights = readRights(*uaccess, "USER_ID");
    out.profileRights = readRights(*paccess, "PROF_ID");
    // Must come after the last append, as it records the positions of the finished lists.
    out.index();
    return out;
}

void TStoreContents::index()
{
    // The first row wins, as a table scan would find it.
    for (int i = users.size() - 1; i >= 0; --i) {
        // insert() replaces the value of an existing key, hence the walk from the end: with the
        // same id at positions 0 and 3, 3 is stored first and 0 then overwrites it.
        m_userById.insert(users.at(i).id, i);
        m_userByName.insert(users.at(i).name, i);
    }
    for (int i = profiles.size() - 1; i >= 0; --i) {
        m_profileById.insert(profiles.at(i).id, i);
        m_profileByName.insert(profiles.at(i).name, i);
    }
    for (int i = items.size() - 1; i >= 0; --i) {
        m_itemById.insert(items.at(i).id, i);
        m_itemByName.insert(items.at(i).name, i);
    }
}

namespace {

// The pointer is good only as long as the list is neither changed nor destroyed. Absence is tested
// explicitly because QHash::value() would give 0 for a missing key, which is the position of a
// real row.
template <typename Row, typename Key>
const Row *at(const QList<Row> &rows, const QHash<Key, int> &index, const Key &key)
{
    const auto it = index.constFind(key);
    return it == index.constEnd() ? nullptr : &rows.at(it.value());
}

} // namespace

const TStoreContents::User *TStoreContents::userById(int id) const
{
    return at(users, m_userById, id);
}

// Names match by QString equality, so upper and lower case and surrounding spaces count.
const TStoreContents::User *TStoreContents::userByName(const QString &name) const
{
    return at(users, m_userByName, name);
}

const TStoreContents::Profile *TStoreContents::profileById(int id) const
{
    return at(profiles, m_profileById, id);
}

const TStoreContents::Profile *TStoreContents::profileByName(const QString &name) const
{
    return at(profiles, m_profileByName, name);
}

const TStoreContents::Item *TStoreContents::itemById(int id) const
{
    return at(items, m_itemById, id);
}

const TStoreContents::Item *TStoreContents::itemByName(const QString &name) const
{
    return at(items, m_itemByName, name);
}
