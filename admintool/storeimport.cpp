#include "admintool/storeimport.h"

#include "admintool/csv.h"
#include "admintool/storecontents.h"
#include "admintool/storeexport.h"
#include "component/passwordrules.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/forcedpasswordchange.h"
#include "store/scrambler.h"
#include "store/tabledefs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <optional>

namespace {

// Characters of a field, from the store's own table layout.
int fieldSize(const QString &file, const char *field)
{
    for (const odb::FieldDescriptor &f : TableDefs::descriptor(file, QString()).fields) {
        if (f.name == QLatin1String(field))
            return f.size;
    }
    return 0;
}


std::unique_ptr<odb::Table> openTable(const QString &databaseName, const QString &fileName)
{
    auto table = std::make_unique<odb::Table>();
    table->setTableName(fileName);
    table->setDatabaseName(databaseName);
    table->open();
    return table;
}

int nextId(const QString &databaseName, const char *sql)
{
    odb::Query query;
    query.setDatabaseName(databaseName);
    query.setSql({QLatin1String(sql)});
    query.open();
    const int max = query.value().toInt();
    query.close();
    return max + 1;
}

} // namespace

struct TStoreImport::Private {
    struct ProfileIn {
        int line;
        QString name;
        QVariant interval;
        bool mustChange;
        QVariant hideDisable;
    };
    struct UserIn {
        int line;
        QString name;
        QString realName;
        QString profile;
        bool active;
        bool expire;
        QDate expiration;
    };
    struct ItemIn {
        int line;
        QString name;
        QString caption;
    };
    struct RightIn {
        int line;
        bool user;
        QString owner;
        QString item;
        QVariant authorized;
    };

    QString databaseName;
    TStoreContents store;
    QList<ProfileIn> profiles;
    QList<UserIn> users;
    QList<ItemIn> items;
    QList<RightIn> rights;
    struct Problem {
        int order; // of the file, as read
        int line;
        QString text;
    };
    QList<Problem> problems;
    std::optional<QString> initialPassword;

    // The problem-reporting context of the file being read.
    QString file;
    int fileOrder = 0;
    int line = 0;
    void problem(const QString &message)
    {
        problems.append({fileOrder, line, QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(message)});
    }

    bool readFile(const QString &dir, const QString &name, const QStringList &header,
                  QList<Csv::Record> *records);
    void checkName(const QString &value, const char *what, const QString &table,
                   const char *field);
    void checkLength(const QString &value, const char *what, const QString &table,
                     const char *field);
    std::optional<bool> flag(const QString &value, const char *what);
    QVariant optionalNumber(const QString &value, const char *what, int low, int high);

    void readProfiles(const QList<Csv::Record> &records);
    void readUsers(const QList<Csv::Record> &records);
    void readItems(const QList<Csv::Record> &records);
    void readRights(const QList<Csv::Record> &records);
};

bool TStoreImport::Private::readFile(const QString &dir, const QString &name,
                                     const QStringList &header, QList<Csv::Record> *records)
{
    file = name;
    ++fileOrder;
    line = 0;
    QFile in(QDir(dir).filePath(name));
    if (!in.exists())
        return false; // the file is optional
    if (!in.open(QIODevice::ReadOnly)) {
        problem(QStringLiteral("cannot read the file: %1").arg(in.errorString()));
        return false;
    }
    QString error;
    int errorLine = 0;
    if (!Csv::parse(in.readAll(), records, &error, &errorLine)) {
        line = errorLine;
        problem(error);
        return false;
    }
    if (records->isEmpty() || records->first().fields != header) {
        line = 1;
        problem(QStringLiteral("the header must be: %1").arg(header.join(QLatin1Char(','))));
        return false;
    }
    records->removeFirst();
    // A file that ends with an empty line has no record there.
    QList<Csv::Record> kept;
    for (const Csv::Record &record : *records) {
        line = record.line;
        if (record.fields == QStringList{QString()})
            continue;
        if (record.fields.size() != header.size()) {
            problem(QStringLiteral("%1 columns, expected %2")
                        .arg(record.fields.size())
                        .arg(header.size()));
            continue;
        }
        kept.append(record);
    }
    *records = kept;
    return true;
}

void TStoreImport::Private::checkLength(const QString &value, const char *what,
                                        const QString &table, const char *field)
{
    const int size = fieldSize(table, field);
    if (size > 0 && value.size() > size)
        problem(QStringLiteral("%1 too long (%2 characters, at most %3)")
                    .arg(QLatin1String(what))
                    .arg(value.size())
                    .arg(size));
}

void TStoreImport::Private::checkName(const QString &value, const char *what,
                                      const QString &table, const char *field)
{
    if (value.trimmed().isEmpty())
        problem(QStringLiteral("%1 is empty").arg(QLatin1String(what)));
    checkLength(value, what, table, field);
}

std::optional<bool> TStoreImport::Private::flag(const QString &value, const char *what)
{
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    problem(QStringLiteral("%1 must be 1 or 0, not \"%2\"").arg(QLatin1String(what), value));
    return std::nullopt;
}

QVariant TStoreImport::Private::optionalNumber(const QString &value, const char *what, int low,
                                               int high)
{
    if (value.isEmpty())
        return QVariant();
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high) {
        problem(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                    .arg(QLatin1String(what))
                    .arg(low)
                    .arg(high)
                    .arg(value));
        return QVariant();
    }
    return n;
}

void TStoreImport::Private::readProfiles(const QList<Csv::Record> &records)
{
    QSet<QString> seen;
    for (const Csv::Record &r : records) {
        line = r.line;
        const QString &name = r.fields.at(0);
        checkName(name, "profile name", TableDefs::profilesFile(), "PROF_DESCRIPTION");
        if (seen.contains(name) || store.profileByName(name))
            problem(QStringLiteral("duplicate profile name \"%1\"").arg(name));
        seen.insert(name);
        const QVariant interval = optionalNumber(r.fields.at(1), "interval_change_pwd", 0, 32767);
        const std::optional<bool> must = flag(r.fields.at(2), "must_change_pwd");
        const QVariant hide = optionalNumber(r.fields.at(3), "hide_disable_menu", 0, 2);
        profiles.append({r.line, name, interval, must.value_or(false), hide});
    }
}

void TStoreImport::Private::readUsers(const QList<Csv::Record> &records)
{
    QSet<QString> seen;
    for (const Csv::Record &r : records) {
        line = r.line;
        const QString &name = r.fields.at(0);
        checkName(name, "user name", TableDefs::usersFile(), "USER_NAME");
        if (seen.contains(name) || store.userByName(name))
            problem(QStringLiteral("duplicate user name \"%1\"").arg(name));
        seen.insert(name);
        checkLength(r.fields.at(1), "real name", TableDefs::usersFile(), "REAL_NAME");
        const QString &profile = r.fields.at(2);
        bool known = profile.isEmpty() || store.profileByName(profile);
        for (const ProfileIn &p : profiles)
            known = known || p.name == profile;
        if (!known)
            problem(QStringLiteral("unknown profile \"%1\"").arg(profile));
        const std::optional<bool> active = flag(r.fields.at(3), "active");
        const std::optional<bool> expire = flag(r.fields.at(4), "expires");
        QDate expiration;
        if (!r.fields.at(5).isEmpty()) {
            expiration = QDate::fromString(r.fields.at(5), Qt::ISODate);
            if (!expiration.isValid())
                problem(QStringLiteral("expiration_date must be yyyy-MM-dd, not \"%1\"")
                            .arg(r.fields.at(5)));
        }
        users.append({r.line, name, r.fields.at(1), profile, active.value_or(false),
                      expire.value_or(false), expiration});
    }
}

void TStoreImport::Private::readItems(const QList<Csv::Record> &records)
{
    QSet<QString> seen;
    for (const Csv::Record &r : records) {
        line = r.line;
        const QString &name = r.fields.at(0);
        checkName(name, "item name", TableDefs::progsFile(), "MENU_NAME");
        if (seen.contains(name))
            problem(QStringLiteral("duplicate item name \"%1\"").arg(name));
        seen.insert(name);
        checkLength(r.fields.at(1), "caption", TableDefs::progsFile(), "MENU_CAPTION");
        if (!store.itemByName(name)) // a registered item is used as it is
            items.append({r.line, name, r.fields.at(1)});
    }
}

void TStoreImport::Private::readRights(const QList<Csv::Record> &records)
{
    QSet<QString> userNames, profileNames, itemNames;
    for (const UserIn &u : users)
        userNames.insert(u.name);
    for (const ProfileIn &p : profiles)
        profileNames.insert(p.name);
    for (const ItemIn &i : items)
        itemNames.insert(i.name);
    QSet<QString> seen;
    for (const Csv::Record &r : records) {
        line = r.line;
        const QString &kind = r.fields.at(0);
        const QString &owner = r.fields.at(1);
        const QString &item = r.fields.at(2);
        const bool user = kind == QLatin1String("user");
        if (!user && kind != QLatin1String("profile")) {
            problem(QStringLiteral("owner_kind must be user or profile, not \"%1\"").arg(kind));
            continue;
        }
        if (user ? !(userNames.contains(owner) || store.userByName(owner))
                 : !(profileNames.contains(owner) || store.profileByName(owner)))
            problem(QStringLiteral("unknown %1 \"%2\"").arg(kind, owner));
        if (!itemNames.contains(item) && !store.itemByName(item))
            problem(QStringLiteral("unknown item \"%1\"").arg(item));
        const QString key = kind + QLatin1Char('\n') + owner + QLatin1Char('\n') + item;
        if (seen.contains(key))
            problem(QStringLiteral("duplicate right of %1 \"%2\" on \"%3\"").arg(kind, owner, item));
        seen.insert(key);
        QVariant authorized;
        if (!r.fields.at(3).isEmpty()) {
            const std::optional<bool> value = flag(r.fields.at(3), "authorized");
            if (value)
                authorized = *value;
        }
        rights.append({r.line, user, owner, item, authorized});
    }
}

TStoreImport::TStoreImport(const QString &databaseName) : d(std::make_unique<Private>())
{
    d->databaseName = databaseName;
}

TStoreImport::~TStoreImport() = default;

QStringList TStoreImport::problems() const
{
    // File by file in reading order, line by line within a file.
    QList<Private::Problem> sorted = d->problems;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Private::Problem &a, const Private::Problem &b) {
                         return a.order != b.order ? a.order < b.order : a.line < b.line;
                     });
    QStringList out;
    for (const Private::Problem &p : sorted)
        out << p.text;
    return out;
}

bool TStoreImport::load(const QString &dir)
{
    d->problems.clear();
    d->fileOrder = 0;
    d->profiles.clear();
    d->users.clear();
    d->items.clear();
    d->rights.clear();
    d->store = TStoreContents::read(d->databaseName);
    bool any = false;
    QList<Csv::Record> records;
    // In dependency order: users name profiles, rights name all three.
    if (d->readFile(dir, StoreExport::profilesFile(), StoreExport::profilesHeader(), &records)) {
        d->readProfiles(records);
        any = true;
    }
    if (d->readFile(dir, StoreExport::usersFile(), StoreExport::usersHeader(), &records)) {
        d->readUsers(records);
        any = true;
    }
    if (d->readFile(dir, StoreExport::itemsFile(), StoreExport::itemsHeader(), &records)) {
        d->readItems(records);
        any = true;
    }
    if (d->readFile(dir, StoreExport::rightsFile(), StoreExport::rightsHeader(), &records)) {
        d->readRights(records);
        any = true;
    }
    if (!any && d->problems.isEmpty())
        d->problems.append({0, 0, QStringLiteral("%1: no file to import (profiles.csv, "
                                                 "users.csv, items.csv, rights.csv)")
                                      .arg(dir)});
    return d->problems.isEmpty();
}

bool TStoreImport::setInitialPassword(const QString &password)
{
    d->file = QStringLiteral("password");
    d->fileOrder = 100; // after the files
    d->line = 1;
    if (password.isEmpty()) {
        d->problem(QStringLiteral("the initial password is empty"));
        return false;
    }
    if (password.size() > TableDefs::UserPasswordSize) {
        d->problem(QStringLiteral("the initial password is longer than %1 characters")
                       .arg(TableDefs::UserPasswordSize));
        return false;
    }
    try {
        Scrambler::Scramble(password);
    } catch (const Exception &e) {
        d->problem(e.message());
        return false;
    }
    // Every imported user gets this password: each must accept it under
    // the site's policy with its own names and profile.
    odb::Database *database = odb::Session::instance().findDatabase(d->databaseName);
    bool accepted = true;
    for (const Private::UserIn &u : d->users) {
        const TStoreContents::Profile *profile = d->store.profileByName(u.profile);
        const QString refusal = database
            ? PasswordRules::ForProfile(database->store(), profile ? profile->id : 0)
                  .refusalText(password, u.name, u.realName)
            : QString();
        if (!refusal.isEmpty()) {
            d->problem(QStringLiteral("%1: %2").arg(u.name, refusal));
            accepted = false;
        }
    }
    if (!accepted)
        return false;
    d->initialPassword = password;
    return true;
}

QString TStoreImport::summary() const
{
    return QStringLiteral("%1 profiles, %2 users, %3 new items, %4 rights rows")
        .arg(d->profiles.size())
        .arg(d->users.size())
        .arg(d->items.size())
        .arg(d->rights.size());
}

// A generated password that the site's policy accepts for the user (from
// the quality library's generator). A profile made by this import has no
// minimum of its own yet, so the site's applies to it.
static QString generatedPassword(odb::Store &store, int profileId, const QString &name,
                                 const QString &realName)
{
    const QString password = PasswordRules::ForProfile(store, profileId).generate(name, realName);
    if (password.isEmpty())
        throw Exception(QStringLiteral("%1: no password meeting the password policy could be "
                                       "generated").arg(name));
    return password;
}

QList<QPair<QString, QString>> TStoreImport::apply()
{
    Q_ASSERT(d->problems.isEmpty());
    const QString db = d->databaseName;
    auto users = openTable(db, TableDefs::usersFile());
    auto profiles = openTable(db, TableDefs::profilesFile());
    auto progs = openTable(db, TableDefs::progsFile());
    auto uaccess = openTable(db, TableDefs::uaccessFile());
    auto paccess = openTable(db, TableDefs::paccessFile());
    odb::Database *database = users->database();
    QList<QPair<QString, QString>> passwords;

    database->startTransaction();
    try {
        auto set = [](odb::Table &t, const char *field, const QVariant &value) {
            if (value.isValid())
                t.fieldByName(QLatin1String(field))->setValue(value);
            else
                t.fieldByName(QLatin1String(field))->clear();
        };
        // Identifiers are taken inside the write transaction, so no other
        // process can take the same ones.
        QHash<QString, int> profileIds, userIds, itemIds;
        QSet<int> newProfiles, newUsers, newItems;
        for (const TStoreContents::Profile &p : d->store.profiles)
            profileIds.insert(p.name, p.id);
        for (const TStoreContents::User &u : d->store.users)
            userIds.insert(u.name, u.id);
        for (const TStoreContents::Item &i : d->store.items)
            itemIds.insert(i.name, i.id);

        int id = nextId(db, "Select Max(PROF_ID) From Profiles");
        for (const Private::ProfileIn &p : d->profiles) {
            profiles->append();
            set(*profiles, "PROF_DESCRIPTION", p.name);
            set(*profiles, "PROF_ID", id);
            set(*profiles, "INTERVAL_CHANGE_PWD", p.interval);
            set(*profiles, "MUST_CHANGE_PWD", p.mustChange);
            set(*profiles, "HIDE_DISABLE_MENU", p.hideDisable);
            profiles->post();
            profileIds.insert(p.name, id);
            newProfiles.insert(id++);
        }
        id = nextId(db, "Select Max(USER_ID) From Users");
        for (const Private::UserIn &u : d->users) {
            const QString password = d->initialPassword
                ? *d->initialPassword
                : generatedPassword(database->store(), profileIds.value(u.profile),
                                    u.name, u.realName);
            users->append();
            set(*users, "USER_NAME", u.name);
            set(*users, "REAL_NAME", u.realName);
            set(*users, "USER_PWD", Scrambler::Scramble(password));
            set(*users, "USER_ID", id);
            set(*users, "PROFILE_ID", u.profile.isEmpty() ? 0 : profileIds.value(u.profile));
            set(*users, "USER_ACTIVE", u.active);
            set(*users, "USER_EXPIRE", u.expire);
            set(*users, "EXPIRATION_DATE", u.expiration.isValid() ? QVariant(u.expiration) : QVariant());
            users->post();
            // Someone else chose this password: the user changes it at the
            // first login, whatever the profile says.
            ForcedPasswordChange::Require(database->store(), id);
            if (!d->initialPassword)
                passwords.append({u.name, password});
            userIds.insert(u.name, id);
            newUsers.insert(id++);
        }
        id = nextId(db, "Select Max(MENU_ID) From Progs");
        for (const Private::ItemIn &i : d->items) {
            progs->append();
            set(*progs, "MENU_NAME", i.name);
            set(*progs, "MENU_ID", id);
            set(*progs, "MENU_CAPTION", i.caption);
            progs->post();
            itemIds.insert(i.name, id);
            newItems.insert(id++);
        }

        // Rows of owners and items that existed before may be there already.
        QSet<QPair<int, int>> userRows, profileRows;
        for (const TStoreContents::Right &r : d->store.userRights)
            userRows.insert({r.ownerId, r.menuId});
        for (const TStoreContents::Right &r : d->store.profileRights)
            profileRows.insert({r.ownerId, r.menuId});
        for (const Private::RightIn &r : d->rights) {
            odb::Table &table = r.user ? *uaccess : *paccess;
            const char *ownerField = r.user ? "USER_ID" : "PROF_ID";
            const int owner = r.user ? userIds.value(r.owner) : profileIds.value(r.owner);
            const int menu = itemIds.value(r.item);
            QSet<QPair<int, int>> &rows = r.user ? userRows : profileRows;
            if (rows.contains({owner, menu})) {
                table.locate(QLatin1String(ownerField) + QStringLiteral(";MENU_ID"), {owner, menu});
                table.edit();
            } else {
                table.append();
                set(table, ownerField, owner);
                set(table, "MENU_ID", menu);
                rows.insert({owner, menu});
            }
            set(table, "AUTHORIZED", r.authorized);
            table.post();
        }

        // Every owner keeps a row for every item.
        auto fill = [&](odb::Table &table, const char *ownerField, const QHash<QString, int> &owners,
                        const QSet<int> &newOwners, QSet<QPair<int, int>> &rows) {
            for (const int owner : owners) {
                for (const int menu : itemIds) {
                    if (!newOwners.contains(owner) && !newItems.contains(menu))
                        continue;
                    if (rows.contains({owner, menu}))
                        continue;
                    table.append();
                    set(table, ownerField, owner);
                    set(table, "MENU_ID", menu);
                    set(table, "AUTHORIZED", false);
                    table.post();
                    rows.insert({owner, menu});
                }
            }
        };
        fill(*uaccess, "USER_ID", userIds, newUsers, userRows);
        fill(*paccess, "PROF_ID", profileIds, newProfiles, profileRows);
        database->commit();
    } catch (...) {
        for (odb::Table *t : {users.get(), profiles.get(), progs.get(), uaccess.get(), paccess.get()}) {
            if (t->state() == odb::Table::State::Insert || t->state() == odb::Table::State::Edit)
                t->cancel();
        }
        database->rollback();
        throw;
    }
    return passwords;
}
