/*
 * Brings the CSV files of an export into a store in two steps: load() reads and checks without
 * writing, and apply() writes everything in one transaction. load() takes a snapshot of the store,
 * reads profiles, users and items against it, builds a plan from them and feeds the rights into
 * that plan row by row. Problems are collected instead of stopping at the first, and a single one
 * rules out apply(). setInitialPassword() is optional and belongs between the two, since it tests
 * the password against the users read. apply() numbers the new rows and enters those identifiers
 * in the plan, from which the rights are written.
 */
#include "admintool/storeimport.h"

#include "admintool/csv.h"
#include "admintool/csvreader.h"
#include "admintool/importplan.h"
#include "admintool/storecontents.h"
#include "admintool/storeexport.h"
#include "component/passwordrules.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/audittrail.h"
#include "store/forcedpasswordchange.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/tabledefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Characters of a field, from the store's own table layout.
int fieldSize(const QString &file, const char *field)
{
    for (const odb::FieldDescriptor &f : TableDefs::descriptor(file, QString()).fields) {
        if (f.name == QLatin1String(field))
            return f.size;
    }
    // An unknown field gives 0, which checkLength() takes as no limit.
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

// Max over an empty table is null and converts to 0, so the first identifier is 1; with a maximum
// of 41 the result is 42. The caller asks once per table and counts on from there itself.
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

// What load() gathers and apply() writes. load() empties the lists and replaces the snapshot and
// the plan, so a second load() does not add to the first.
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
    // What the import changes, as its audit event records it.
    struct Change {
        AuditTrail::Kind kind;
        QString detail;
    };

    QString databaseName;
    // The store as load() found it. Checks for duplicates and unknown names compare with this
    // snapshot and not with the live tables.
    TStoreContents store;
    QList<ProfileIn> profiles;
    QList<UserIn> users;
    QList<ItemIn> items;
    // Owners, items and rights of the store and of the files; the rights
    // file goes straight into it, row by row.
    std::unique_ptr<TImportPlan> plan;
    // For the summary only: counts rows with a valid owner_kind, repeated ones included.
    int rightsRows = 0;
    // Rights rows naming an owner or item that does not exist, by kind,
    // owner and item, so that a repeated one is reported too.
    QSet<QString> unknownRights;
    struct Problem {
        int order; // of the file, as read
        int line;
        QString text;
    };
    QList<Problem> problems;
    // When unset, apply() generates a password for each new user and returns them.
    std::optional<QString> initialPassword;
    QList<Change> changes;

    // The problem-reporting context of the file being read.
    QString file;
    // Goes up with each call of readFile(), so 0 is free for a problem that belongs to no file.
    int fileOrder = 0;
    int line = 0;
    // Takes its position from file, fileOrder and line, so these must be set before any check
    // runs. A result looks like "users.csv:3: user name is empty".
    void problem(const QString &message)
    {
        // The message goes in last, so a percent sign followed by a digit in a name from the file
        // is left as it is.
        problems.append({fileOrder, line, QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(message)});
    }

    bool readFile(const QString &dir, const QString &name, const QStringList &header,
                  const std::function<void(const Csv::Record &)> &each);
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
    void startPlan();
    void readRight(const Csv::Record &record);
    void listChanges();

    void writeRights(odb::Store &store);
};

// Owners and items in the order their rows and changes are listed: the
// store's (in key order) before the files' (in file order), profiles
// before users; and the rights the store holds, the first row of an owner
// for an item deciding.
void TStoreImport::Private::startPlan()
{
    // New owners and items enter with identifier 0, which apply() replaces once it has numbered
    // their rows.
    plan = std::make_unique<TImportPlan>();
    for (const TStoreContents::Profile &p : store.profiles)
        plan->addOwner(false, p.name, false, p.id);
    for (const ProfileIn &p : profiles)
        plan->addOwner(false, p.name, true, 0);
    for (const TStoreContents::User &u : store.users)
        plan->addOwner(true, u.name, false, u.id);
    for (const UserIn &u : users) {
        const int owner = plan->addOwner(true, u.name, true, 0);
        // The profiles are in the plan by now, so the name is found unless readUsers() has
        // reported it as unknown.
        if (!u.profile.isEmpty())
            plan->setProfile(owner, plan->ownerByName(false, u.profile));
    }
    for (const TStoreContents::Item &i : store.items)
        plan->addItem(i.name, false, i.id);
    for (const ItemIn &i : items)
        plan->addItem(i.name, true, 0);
    // A negative index means not found: stored rights whose owner or item has no row are passed
    // over. The rest go in table order, which the rule that the first row decides depends on.
    auto add = [&](bool user, const QList<TStoreContents::Right> &rows) {
        for (const TStoreContents::Right &r : rows) {
            const int owner = plan->ownerById(user, r.ownerId);
            const int item = plan->itemById(r.menuId);
            if (owner >= 0 && item >= 0)
                plan->addStoredRight(owner, item, TImportPlan::valueOf(r.authorized));
        }
    };
    add(true, store.userRights);
    add(false, store.profileRights);
}

// The changes apply() records, in its order: creations, the registry, then
// each owner whose rights change (rows that only come with new items, not
// authorized, change no right).
void TStoreImport::Private::listChanges()
{
    changes.clear();
    for (const ProfileIn &p : profiles)
        changes.append({AuditTrail::Kind::ProfileCreated, p.name});
    for (const UserIn &u : users)
        changes.append({AuditTrail::Kind::UserCreated, u.name});
    if (!items.isEmpty())
        changes.append({AuditTrail::Kind::RegistryChanged, QStringLiteral("%1 added, 0 removed").arg(items.size())});
    for (int o = 0; o < int(plan->owners().size()); ++o) {
        // An owner without changed rights gives 0 and gets no entry. Otherwise the detail reads
        // like "user anna: 3 changed".
        if (const int n = plan->changedItems(o)) {
            const TImportPlan::Owner &owner = plan->owners().at(size_t(o));
            changes.append({AuditTrail::Kind::RightsApplied,
                            QStringLiteral("%1 %2: %3 changed")
                                .arg(owner.user ? QStringLiteral("user") : QStringLiteral("profile"), owner.name)
                                .arg(n)});
        }
    }
}

// Reads a file record by record: each record with the header's number of
// columns goes to each, without the guards against formulas. A file that
// is not there is optional (false, no problem); a malformed one is one
// problem (false), and what its earlier records reported is dropped, as
// none of them is read.
bool TStoreImport::Private::readFile(const QString &dir, const QString &name,
                                     const QStringList &header,
                                     const std::function<void(const Csv::Record &)> &each)
{
    file = name;
    // Counted before the test for existence, so a missing file does not shift the others: profiles
    // are 1, users 2, items 3 and rights 4.
    ++fileOrder;
    line = 0;
    QFile in(QDir(dir).filePath(name));
    if (!in.exists())
        return false; // the file is optional
    if (!in.open(QIODevice::ReadOnly)) {
        problem(QStringLiteral("cannot read the file: %1").arg(in.errorString()));
        return false;
    }
    Csv::Reader reader(&in);
    Csv::Record record;
    const bool hasHeader = reader.next(&record);
    // The header must match in names, order and case, and an empty file gets the same message. If
    // the reader has failed already, the loop is skipped and the failure is reported at the end.
    if (!reader.failed() && (!hasHeader || record.fields != header)) {
        line = 1;
        problem(QStringLiteral("the header must be: %1").arg(header.join(QLatin1Char(','))));
        return false;
    }
    // Marks where this file's problems begin, so that those of earlier files survive if it proves
    // malformed.
    const int problemsBefore = int(problems.size());
    while (!reader.failed() && reader.next(&record)) {
        // Set before each() is called, so that problems found while the row is handled carry its
        // line.
        line = record.line;
        // A file that ends with an empty line has no record there.
        if (record.fields == QStringList{QString()})
            continue;
        // Rows of the wrong width never reach each(), which is why the row readers can use
        // fields.at() without testing the size.
        if (record.fields.size() != header.size()) {
            problem(QStringLiteral("%1 columns, expected %2")
                        .arg(record.fields.size())
                        .arg(header.size()));
            continue;
        }
        // Names have to equal those in the store again before they are looked up or compared.
        record.fields = Csv::unguarded(record.fields);
        each(record);
    }
    // The loop ends both at the end of the file and on a reading error; this tells them apart.
    // With 2 problems from earlier files and 3 from this one, the 3 are dropped and the reader's
    // error becomes the third. Only problems are taken back here, not what each() has done
    // elsewhere.
    if (reader.failed()) {
        problems.erase(problems.begin() + problemsBefore, problems.end());
        line = reader.errorLine();
        problem(reader.error());
        return false;
    }
    return true;
}

// Gathers the rows in a local list and hands them over only when the whole file could be read. On
// false the caller's list is empty, so no row of a malformed file is used.
bool TStoreImport::Private::readFile(const QString &dir, const QString &name,
                                     const QStringList &header, QList<Csv::Record> *records)
{
    records->clear();
    QList<Csv::Record> read;
    if (!readFile(dir, name, header, [&](const Csv::Record &r) { read.append(r); }))
        return false;
    *records = read;
    return true;
}

void TStoreImport::Private::checkLength(const QString &value, const char *what,
                                        const QString &table, const char *field)
{
    const int size = fieldSize(table, field);
    // The limit itself is allowed: with a size of 20, a value of 20 characters passes and one of
    // 21 is reported.
    if (size > 0 && value.size() > size)
        problem(QStringLiteral("%1 too long (%2 characters, at most %3)")
                    .arg(QLatin1String(what))
                    .arg(value.size())
                    .arg(size));
}

// Trimming serves only the test, so a name of nothing but spaces counts as empty while other names
// keep their spaces. An empty name cannot also be too long, so it is reported once.
void TStoreImport::Private::checkName(const QString &value, const char *what,
                                      const QString &table, const char *field)
{
    if (value.trimmed().isEmpty())
        problem(QStringLiteral("%1 is empty").arg(QLatin1String(what)));
    checkLength(value, what, table, field);
}

// Accepts exactly "1" or "0"; an empty column, "true" or " 1" is a problem. The callers put false
// in place of a missing result, which is never written because the problem rules out apply().
std::optional<bool> TStoreImport::Private::flag(const QString &value, const char *what)
{
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    problem(QStringLiteral("%1 must be 1 or 0, not \"%2\"").arg(QLatin1String(what), value));
    return std::nullopt;
}

// An invalid QVariant means either an empty column, which is allowed, or a bad value, which has
// left a problem behind. Both bounds are included, and a number too large for int fails the
// conversion and is reported the same way.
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
        // The rows were gathered before this loop, so the line has to be set again for each;
        // otherwise every problem would point to the last line read.
        line = r.line;
        const QString &name = r.fields.at(0);
        checkName(name, "profile name", TableDefs::profilesFile(), "PROF_DESCRIPTION");
        // Profiles are only added, never updated, so a name the store already holds is refused
        // like one repeated within the file.
        if (seen.contains(name) || store.profileByName(name))
            problem(QStringLiteral("duplicate profile name \"%1\"").arg(name));
        seen.insert(name);
        const QVariant interval = optionalNumber(r.fields.at(1), "interval_change_pwd", 0, 32767);
        const std::optional<bool> must = flag(r.fields.at(2), "must_change_pwd");
        const QVariant hide = optionalNumber(r.fields.at(3), "hide_disable_menu", 0, 2);
        // A row with problems is kept all the same, with false or empty for what could not be
        // read. Users that name this profile are then not reported as having an unknown one.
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
        // An empty column is valid and means no profile. Otherwise the name may come from the
        // store or from profiles.csv, which is why that file is read first.
        bool known = profile.isEmpty() || store.profileByName(profile);
        for (const ProfileIn &p : profiles)
            known = known || p.name == profile;
        if (!known)
            problem(QStringLiteral("unknown profile \"%1\"").arg(profile));
        const std::optional<bool> active = flag(r.fields.at(3), "active");
        const std::optional<bool> expire = flag(r.fields.at(4), "expires");
        QDate expiration;
        // An empty column leaves the date null. A day that does not exist, such as 30 February,
        // gives an invalid date and is reported, not moved to the next month.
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
        // Unlike profiles and users, an item may exist in the store already; only a repeat within
        // the file is a problem.
        if (seen.contains(name))
            problem(QStringLiteral("duplicate item name \"%1\"").arg(name));
        seen.insert(name);
        checkLength(r.fields.at(1), "caption", TableDefs::progsFile(), "MENU_CAPTION");
        // Only unregistered items are kept for writing. For the others the caption in the file is
        // checked but not applied.
        if (!store.itemByName(name)) // a registered item is used as it is
            items.append({r.line, name, r.fields.at(1)});
    }
}

// Runs while the file is still being read and relies on startPlan() having entered the owners and
// items. Without a valid owner_kind the owner cannot be looked up, so such a row ends at once;
// other faults of a row are all reported together.
void TStoreImport::Private::readRight(const Csv::Record &r)
{
    const QString &kind = r.fields.at(0);
    const QString &owner = r.fields.at(1);
    const QString &item = r.fields.at(2);
    const bool user = kind == QLatin1String("user");
    if (!user && kind != QLatin1String("profile")) {
        problem(QStringLiteral("owner_kind must be user or profile, not \"%1\"").arg(kind));
        return;
    }
    ++rightsRows;
    const int ownerIndex = plan->ownerByName(user, owner);
    const int itemIndex = plan->itemByName(item);
    if (ownerIndex < 0)
        problem(QStringLiteral("unknown %1 \"%2\"").arg(kind, owner));
    if (itemIndex < 0)
        problem(QStringLiteral("unknown item \"%1\"").arg(item));
    const QString &value = r.fields.at(3);
    // Text other than empty or "1" counts as refused for now. If it is not "0" either, the check
    // at the end of the method reports it, and the plan is then never carried out.
    const TImportPlan::Value right = value.isEmpty() ? TImportPlan::Empty
        : value == QLatin1String("1")               ? TImportPlan::Granted
                                                     : TImportPlan::Refused;
    bool repeated = false;
    if (ownerIndex >= 0 && itemIndex >= 0) {
        // The plan returns false when the file has already given a right for this owner and item.
        repeated = !plan->addFileRight(ownerIndex, itemIndex, right);
    } else {
        // An unknown owner or item has no index in the plan, so repeats are found by the names.
        // The kind is part of the key because a user and a profile may share a name.
        const QString key = kind + QLatin1Char('\n') + owner + QLatin1Char('\n') + item;
        repeated = unknownRights.contains(key);
        unknownRights.insert(key);
    }
    if (repeated)
        problem(QStringLiteral("duplicate right of %1 \"%2\" on \"%3\"").arg(kind, owner, item));
    // Called only for the problem it reports. Unlike the other flag columns, this one may be
    // empty.
    if (!value.isEmpty())
        flag(value, "authorized");
}

// Only keeps the name; the database is not read before load().
TStoreImport::TStoreImport(const QString &databaseName) : d(std::make_unique<Private>())
{
    d->databaseName = databaseName;
}

// Defined here, where Private is complete, as the unique_ptr needs the full type to delete it.
TStoreImport::~TStoreImport() = default;

QStringList TStoreImport::problems() const
{
    // File by file in reading order, line by line within a file.
    QList<Private::Problem> sorted = d->problems;
    // A stable sort keeps several problems of one line in the order in which they were found.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Private::Problem &a, const Private::Problem &b) {
                         return a.order != b.order ? a.order < b.order : a.line < b.line;
                     });
    QStringList out;
    for (const Private::Problem &p : sorted)
        out << p.text;
    return out;
}

// Returns true when there is no problem, which is what apply() requires. Each call starts from the
// beginning with a fresh snapshot and a new plan.
bool TStoreImport::load(const QString &dir)
{
    d->problems.clear();
    d->fileOrder = 0;
    d->profiles.clear();
    d->users.clear();
    d->items.clear();
    d->changes.clear();
    d->unknownRights.clear();
    d->rightsRows = 0;
    // Taken before any file is read, since the row checks look names up in it.
    d->store = TStoreContents::read(d->databaseName);
    // Set only for a file that was read to its end. A file with a wrong header leaves it false but
    // has its own problem, so the message about having no file is not added to that.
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
    records.clear();
    // Needs the three lists complete, and readRight() needs the plan, so it can stand only between
    // the items and the rights.
    d->startPlan();
    // The largest file by far: read row by row into the plan, never whole
    // (a malformed one is a problem, so its rows are never planned).
    if (d->readFile(dir, StoreExport::rightsFile(), StoreExport::rightsHeader(),
                    [this](const Csv::Record &r) { d->readRight(r); }))
        any = true;
    if (!any && d->problems.isEmpty())
        d->problems.append({0, 0, QStringLiteral("%1: no file to import (profiles.csv, "
                                                 "users.csv, items.csv, rights.csv)")
                                      .arg(dir)});
    // With a problem present the plan stays uncomputed and changes() returns an empty list.
    if (d->problems.isEmpty()) {
        d->plan->plan();
        d->listChanges();
    }
    return d->problems.isEmpty();
}

// Call it after load(), whose users and snapshot it uses. A refused password is added to the
// problems, which only load() clears, so apply() is ruled out until the files are loaded again.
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
    // The converted text is not used; the call is made for its exception, so that a password that
    // cannot be converted is refused here and not in the middle of apply().
    try {
        Scrambler::ToAnsi(password);
    } catch (const Exception &e) {
        d->problem(e.message());
        return false;
    }
    // Every imported user gets this password: each must accept it under
    // the site's policy with its own names and profile.
    odb::Database *database = odb::Session::instance().findDatabase(d->databaseName);
    bool accepted = true;
    for (const Private::UserIn &u : d->users) {
        // A profile that comes from the files is not in the snapshot, so 0 is passed for it, the
        // same as for a user without a profile.
        const TStoreContents::Profile *profile = d->store.profileByName(u.profile);
        const QString refusal = database
            ? PasswordRules::ForProfile(database->store(), profile ? profile->id : 0)
                  .refusalText(password, u.name, u.realName)
            : QString();
        if (!refusal.isEmpty()) {
            // The loop goes on after a refusal, so all users whose rules reject the password are
            // listed at once.
            d->problem(QStringLiteral("%1: %2").arg(u.name, refusal));
            accepted = false;
        }
    }
    if (!accepted)
        return false;
    d->initialPassword = password;
    return true;
}

// The rights figure counts the rows read, including those that change nothing, whereas the items
// are only the new ones.
QString TStoreImport::summary() const
{
    return QStringLiteral("%1 profiles, %2 users, %3 new items, %4 rights rows")
        .arg(d->profiles.size())
        .arg(d->users.size())
        .arg(d->items.size())
        .arg(d->rightsRows);
}

// The same list that apply() writes to the audit trail, so it can be shown before anything is
// written. It stays empty until load() has succeeded.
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
    // Thrown inside the transaction of apply(), so one user without a password undoes the whole
    // import.
    if (password.isEmpty())
        throw Exception(QStringLiteral("%1: no password meeting the password policy could be "
                                       "generated").arg(name));
    return password;
}


namespace {

// New rights rows of one table, inserted many to a statement: a large
// site's million rows cost a few thousand statements, in the order given.
class RightsInserter
{
public:
    // Each row binds three values, so a full statement has 3 * 64 = 192 parameters. A larger
    // number must stay within the store's limit for one statement.
    static constexpr int RowsPerStatement = 64;

    // Keeps a reference to the store, which must outlive the inserter. Table and owner column
    // become part of the statement text, as names cannot be bound; the row values are bound in
    // flush().
    RightsInserter(odb::Store &store, const QString &table, const char *ownerField)
        : m_store(store),
          m_head(QStringLiteral("INSERT INTO %1 (%2, MENU_ID, AUTHORIZED) VALUES ")
                     .arg(odb::quoteIdentifier(store.schema(QFileInfo(table).completeBaseName()).sqlName), QLatin1String(ownerField)))
    {
    }

    void add(int owner, int menu, const QVariant &authorized)
    {
        // The order must be that of the columns in m_head: owner, menu, authorized.
        m_values.append(owner);
        m_values.append(menu);
        m_values.append(authorized);
        if (m_values.size() == 3 * RowsPerStatement)
            flush();
    }

    // Has to be called once more after the last add(), because nothing else writes an incomplete
    // batch and its rows would be lost. With no rows waiting it does nothing.
    void flush()
    {
        const int rows = int(m_values.size() / 3);
        if (rows == 0)
            return;
        odb::Statement insert(m_store, sql(rows));
        insert.bindAll(m_values);
        insert.step();
        m_values.clear();
    }

private:
    // Numbers the parameters straight through, to match the flat list of values: for two rows it
    // appends (?1,?2,?3),(?4,?5,?6), where the second group starts at 3 * 1 + 1 = 4.
    QString sql(int rows) const
    {
        QString text = m_head;
        for (int r = 0; r < rows; ++r) {
            const int first = 3 * r + 1;
            text += QStringLiteral("%1(?%2,?%3,?%4)")
                        .arg(r == 0 ? QString() : QStringLiteral(","))
                        .arg(first)
                        .arg(first + 1)
                        .arg(first + 2);
        }
        return text;
    }

    odb::Store &m_store;
    QString m_head;
    QVariantList m_values;
};

} // namespace

// Every rights row of the plan. A right the owner holds already is set on
// its first row (in table order), the one that decides.
void TStoreImport::Private::writeRights(odb::Store &store)
{
    // One inserter for each table, as a statement fills only one; user and profile rows may then
    // come mixed in the plan.
    RightsInserter userRows(store, TableDefs::uaccessFile(), "USER_ID");
    RightsInserter profileRows(store, TableDefs::paccessFile(), "PROF_ID");
    // The parameters are numbered, so the values can be bound as owner, menu, authorized although
    // the third comes first in the text.
    auto updateSql = [&](const QString &table, const char *ownerField) {
        const QString name = odb::quoteIdentifier(store.schema(QFileInfo(table).completeBaseName()).sqlName);
        return QStringLiteral("UPDATE %1 SET AUTHORIZED = ?3 WHERE rowid = (SELECT rowid FROM %1"
                              " WHERE %2 = ?1 AND MENU_ID = ?2 ORDER BY rowid LIMIT 1)")
            .arg(name, QLatin1String(ownerField));
    };
    const QString updateUser = updateSql(TableDefs::uaccessFile(), "USER_ID");
    const QString updateProfile = updateSql(TableDefs::paccessFile(), "PROF_ID");
    // Takes the identifiers from the plan, so it may run only after apply() has entered those of
    // all new profiles, users and items.
    for (const TImportPlan::Row &r : plan->rows()) {
        const TImportPlan::Owner &owner = plan->owners().at(size_t(r.owner));
        const int menu = plan->items().at(size_t(r.item)).id;
        const QVariant authorized = TImportPlan::authorized(r.value);
        // The store has no row for this owner and item, so one is added to the batch; otherwise
        // the existing row is updated at once.
        if (!r.exists) {
            (owner.user ? userRows : profileRows).add(owner.id, menu, authorized);
            continue;
        }
        odb::Statement update(store, owner.user ? updateUser : updateProfile);
        update.bindAll({owner.id, menu, authorized});
        update.step();
    }
    // Writes what is left below a full batch: of 150 new rows, add() has written 64 + 64 and 22
    // remain.
    userRows.flush();
    profileRows.flush();
}

// Needs a load() that returned true and no problem since. Q_ASSERT is compiled out of release
// builds, so the caller has to make sure of that itself. Returns the user names with their
// generated passwords, and an empty list when setInitialPassword() supplied one for everybody.
QList<QPair<QString, QString>> TStoreImport::apply()
{
    Q_ASSERT(d->problems.isEmpty());
    const QString db = d->databaseName;
    auto users = openTable(db, TableDefs::usersFile());
    auto profiles = openTable(db, TableDefs::profilesFile());
    auto progs = openTable(db, TableDefs::progsFile());
    odb::Database *database = users->database();
    odb::Store &store = database->store();
    // A reference, because the new identifiers are written back into the plan for writeRights() to
    // find.
    TImportPlan &plan = *d->plan;
    QList<QPair<QString, QString>> passwords;

    database->startTransaction();
    try {
        // An invalid value clears the field, so an empty column is stored as empty and not as 0 or
        // false.
        auto set = [](odb::Table &t, const char *field, const QVariant &value) {
            if (value.isValid())
                t.fieldByName(QLatin1String(field))->setValue(value);
            else
                t.fieldByName(QLatin1String(field))->clear();
        };
        // Each change is recorded as soon as it is written, in the same
        // transaction: stored with it or rolled back with it.
        auto record = [&](AuditTrail::Kind kind) {
            // The list from load() holds changes of all kinds; each call writes those of the kind
            // just stored, in list order.
            for (const Private::Change &c : d->changes) {
                if (c.kind == kind)
                    AuditTrail::Record(store, c.kind, c.detail);
            }
        };
        // Asks the plan and not the snapshot, so it finds stored profiles as well as those just
        // created. This works only because the profiles are written before the users.
        auto profileId = [&](const QString &name) {
            return name.isEmpty() ? 0 : plan.owner(plan.ownerByName(false, name)).id;
        };
        // Identifiers are taken inside the write transaction, so no other
        // process can take the same ones.
        int id = nextId(db, "Select Max(PROF_ID) From Profiles");
        for (const Private::ProfileIn &p : d->profiles) {
            profiles->append();
            set(*profiles, "PROF_DESCRIPTION", p.name);
            set(*profiles, "PROF_ID", id);
            set(*profiles, "INTERVAL_CHANGE_PWD", p.interval);
            set(*profiles, "MUST_CHANGE_PWD", p.mustChange);
            set(*profiles, "HIDE_DISABLE_MENU", p.hideDisable);
            profiles->post();
            // With a highest identifier of 7 the first new profile gets 8 and the next 9. The plan
            // has to learn the number here, as users and rights refer to it.
            plan.owner(plan.ownerByName(false, p.name)).id = id++;
        }
        record(AuditTrail::Kind::ProfileCreated);
        id = nextId(db, "Select Max(USER_ID) From Users");
        for (const Private::UserIn &u : d->users) {
            const QString password = d->initialPassword
                ? *d->initialPassword
                : generatedPassword(store, profileId(u.profile), u.name, u.realName);
            // The password is kept under the same id that goes into USER_ID, so id must not move
            // on until the row is posted and the forced change is recorded.
            users->append();
            set(*users, "USER_NAME", u.name);
            set(*users, "REAL_NAME", u.realName);
            set(*users, "USER_PWD", PasswordVault::Keep(store, id, password));
            set(*users, "USER_ID", id);
            set(*users, "PROFILE_ID", profileId(u.profile));
            set(*users, "USER_ACTIVE", u.active);
            set(*users, "USER_EXPIRE", u.expire);
            set(*users, "EXPIRATION_DATE", u.expiration.isValid() ? QVariant(u.expiration) : QVariant());
            users->post();
            // Someone else chose this password: the user changes it at the
            // first login, whatever the profile says.
            ForcedPasswordChange::Require(store, id);
            // Only generated passwords are handed back; a common one is already known to the
            // caller.
            if (!d->initialPassword)
                passwords.append({u.name, password});
            plan.owner(plan.ownerByName(true, u.name)).id = id++;
        }
        record(AuditTrail::Kind::UserCreated);
        id = nextId(db, "Select Max(MENU_ID) From Progs");
        for (const Private::ItemIn &i : d->items) {
            progs->append();
            set(*progs, "MENU_NAME", i.name);
            set(*progs, "MENU_ID", id);
            set(*progs, "MENU_CAPTION", i.caption);
            progs->post();
            // Items that were registered before are not in this loop and keep the identifier
            // startPlan() gave them.
            plan.item(plan.itemByName(i.name)).id = id++;
        }
        record(AuditTrail::Kind::RegistryChanged);
        // From here on all new owners and items have their identifiers; earlier, rights rows would
        // have been written with 0.
        d->writeRights(store);
        record(AuditTrail::Kind::RightsApplied);
        // Inside the try block, so that a failing commit is rolled back too.
        database->commit();
    } catch (...) {
        // A table stopped between append() and post() still holds an unfinished row, which is
        // cancelled before the transaction is rolled back.
        for (odb::Table *t : {users.get(), profiles.get(), progs.get()}) {
            if (t->state() == odb::Table::State::Insert || t->state() == odb::Table::State::Edit)
                t->cancel();
        }
        database->rollback();
        // The caller gets the original exception. The passwords gathered so far go with it, as
        // their users no longer exist.
        throw;
    }
    return passwords;
}
