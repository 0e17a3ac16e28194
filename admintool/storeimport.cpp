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
#include "store/audittrail.h"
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

// Owners of rights, users and profiles, as one key.
QString ownerKey(bool user, const QString &name)
{
    return (user ? QStringLiteral("user ") : QStringLiteral("profile ")) + name;
}

// Two values of AUTHORIZED give the same right: both empty, or both set alike.
bool sameRight(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toBool() == b.toBool();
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

    // A rights row the import writes: a new row, or the owner's first row
    // for the item when it has one.
    struct RightOut {
        bool user;
        QString owner;
        QString item;
        QVariant authorized;
        bool exists;
    };
    // What the import changes, as its audit event records it.
    struct Change {
        AuditTrail::Kind kind;
        QString detail;
    };
    using RightsByItem = QHash<QString, QVariant>;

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
    QList<RightOut> rightsOut;
    QList<Change> changes;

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

    QHash<QString, RightsByItem> rightsNow() const;
    void plan();
};

// The rights every owner of the store holds: its first row for each item.
QHash<QString, TStoreImport::Private::RightsByItem> TStoreImport::Private::rightsNow() const
{
    QHash<QString, RightsByItem> now;
    auto add = [&](bool user, const QList<TStoreContents::Right> &rows) {
        for (const TStoreContents::Right &r : rows) {
            const TStoreContents::Item *item = store.itemById(r.menuId);
            const QString owner = user ? (store.userById(r.ownerId) ? store.userById(r.ownerId)->name : QString())
                                       : (store.profileById(r.ownerId) ? store.profileById(r.ownerId)->name : QString());
            if (!item || owner.isEmpty())
                continue;
            RightsByItem &held = now[ownerKey(user, owner)];
            if (!held.contains(item->name))
                held.insert(item->name, r.authorized);
        }
    };
    add(true, store.userRights);
    add(false, store.profileRights);
    return now;
}

// Works out every rights row to write and every change to record, from
// what load() read and what the store holds. The rows of the rights file
// come first, in its order, so that an export read into an empty store
// gets its rows in the same order (and exports the same again). Then every
// new owner gets a row for every item and every owner one for every new
// item: not authorized, but a new user the file gives no rows gets its
// profile's rights, as the new-user dialog gives them.
void TStoreImport::Private::plan()
{
    rightsOut.clear();
    changes.clear();
    for (const ProfileIn &p : profiles)
        changes.append({AuditTrail::Kind::ProfileCreated, p.name});
    for (const UserIn &u : users)
        changes.append({AuditTrail::Kind::UserCreated, u.name});
    if (!items.isEmpty())
        changes.append({AuditTrail::Kind::RegistryChanged, QStringLiteral("%1 added, 0 removed").arg(items.size())});

    QStringList itemNames, profileNames, userNames;
    QSet<QString> newItems, newProfiles, newUsers;
    for (const TStoreContents::Item &i : store.items)
        itemNames << i.name;
    for (const ItemIn &i : items) {
        itemNames << i.name;
        newItems.insert(i.name);
    }
    for (const TStoreContents::Profile &p : store.profiles)
        profileNames << p.name;
    for (const ProfileIn &p : profiles) {
        profileNames << p.name;
        newProfiles.insert(p.name);
    }
    QHash<QString, QString> profileOfNewUser;
    for (const TStoreContents::User &u : store.users)
        userNames << u.name;
    for (const UserIn &u : users) {
        userNames << u.name;
        newUsers.insert(u.name);
        profileOfNewUser.insert(u.name, u.profile);
    }

    const QHash<QString, RightsByItem> now = rightsNow();
    QHash<QString, RightsByItem> after = now;
    QHash<QString, int> changed; // by owner key: items whose right changed
    // Rows of existing owners for new items come with the items, as when
    // the registry gains an item; they change no right of the owner.
    auto write = [&](bool user, const QString &owner, const QString &item, const QVariant &value, bool counts) {
        const QString key = ownerKey(user, owner);
        const RightsByItem held = now.value(key);
        const bool exists = held.contains(item);
        if (exists && sameRight(held.value(item), value))
            return;
        rightsOut.append({user, owner, item, value, exists});
        after[key].insert(item, value);
        if (counts)
            ++changed[key];
    };
    QSet<QString> ownersInFile;
    for (const RightIn &r : rights) {
        write(r.user, r.owner, r.item, r.authorized, true);
        ownersInFile.insert(ownerKey(r.user, r.owner));
    }
    for (const QString &profile : profileNames) {
        const bool isNew = newProfiles.contains(profile);
        for (const QString &item : itemNames) {
            if ((isNew || newItems.contains(item)) && !after.value(ownerKey(false, profile)).contains(item))
                write(false, profile, item, false, isNew);
        }
    }
    for (const QString &user : userNames) {
        const bool isNew = newUsers.contains(user);
        const QString profile = profileOfNewUser.value(user);
        const bool fromProfile = isNew && !profile.isEmpty() && !ownersInFile.contains(ownerKey(true, user));
        for (const QString &item : itemNames) {
            if (!(isNew || newItems.contains(item)) || after.value(ownerKey(true, user)).contains(item))
                continue;
            // A profile without a row for the item gives an empty right, as
            // the dialog's copy does.
            write(true, user, item,
                  fromProfile ? after.value(ownerKey(false, profile)).value(item) : QVariant(false), isNew);
        }
    }

    for (const QString &profile : profileNames) {
        if (const int n = changed.value(ownerKey(false, profile)))
            changes.append({AuditTrail::Kind::RightsApplied, QStringLiteral("profile %1: %2 changed").arg(profile).arg(n)});
    }
    for (const QString &user : userNames) {
        if (const int n = changed.value(ownerKey(true, user)))
            changes.append({AuditTrail::Kind::RightsApplied, QStringLiteral("user %1: %2 changed").arg(user).arg(n)});
    }
}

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
        kept.append({record.line, Csv::unguarded(record.fields)});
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
    if (d->problems.isEmpty())
        d->plan();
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

QStringList TStoreImport::changes() const
{
    QStringList out;
    for (const Private::Change &c : d->changes)
        out << AuditTrail::kindCode(c.kind) + QLatin1Char(' ') + c.detail;
    return out;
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
        // Each change is recorded as soon as it is written, in the same
        // transaction: stored with it or rolled back with it.
        auto record = [&](AuditTrail::Kind kind) {
            for (const Private::Change &c : d->changes) {
                if (c.kind == kind)
                    AuditTrail::Record(database->store(), c.kind, c.detail);
            }
        };
        // Identifiers are taken inside the write transaction, so no other
        // process can take the same ones.
        QHash<QString, int> profileIds, userIds, itemIds;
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
            profileIds.insert(p.name, id++);
        }
        record(AuditTrail::Kind::ProfileCreated);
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
            userIds.insert(u.name, id++);
        }
        record(AuditTrail::Kind::UserCreated);
        id = nextId(db, "Select Max(MENU_ID) From Progs");
        for (const Private::ItemIn &i : d->items) {
            progs->append();
            set(*progs, "MENU_NAME", i.name);
            set(*progs, "MENU_ID", id);
            set(*progs, "MENU_CAPTION", i.caption);
            progs->post();
            itemIds.insert(i.name, id++);
        }
        record(AuditTrail::Kind::RegistryChanged);

        for (const Private::RightOut &r : d->rightsOut) {
            odb::Table &table = r.user ? *uaccess : *paccess;
            const char *ownerField = r.user ? "USER_ID" : "PROF_ID";
            const int owner = r.user ? userIds.value(r.owner) : profileIds.value(r.owner);
            const int menu = itemIds.value(r.item);
            if (r.exists) {
                table.locate(QLatin1String(ownerField) + QStringLiteral(";MENU_ID"), {owner, menu});
                table.edit();
            } else {
                table.append();
                set(table, ownerField, owner);
                set(table, "MENU_ID", menu);
            }
            set(table, "AUTHORIZED", r.authorized);
            table.post();
        }
        record(AuditTrail::Kind::RightsApplied);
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
