/*
 * Turns the store contents held in memory into four CSV files. write() first builds the rows of
 * all four, putting names in place of identifiers so that the files do not depend on the numbering
 * of one store, and then saves them one after another. The import uses the same file name and
 * header functions and reads columns by position, so a change of columns has to be made in the
 * header, in the rows built here and in the import together.
 */
#include "admintool/storeexport.h"

#include "admintool/csv.h"
#include "admintool/storecontents.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>

namespace StoreExport {

QString profilesFile() { return QStringLiteral("profiles.csv"); }
QString usersFile() { return QStringLiteral("users.csv"); }
QString itemsFile() { return QStringLiteral("items.csv"); }
QString rightsFile() { return QStringLiteral("rights.csv"); }

QStringList profilesHeader()
{
    return {"name", "interval_change_pwd", "must_change_pwd", "hide_disable_menu"};
}
QStringList usersHeader()
{
    return {"name", "real_name", "profile", "active", "expires", "expiration_date"};
}
QStringList itemsHeader() { return {"name", "caption"}; }
QStringList rightsHeader() { return {"owner_kind", "owner", "item", "authorized"}; }

namespace {

const QString Superuser = QStringLiteral("master");

QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Bool is handled before toString(), which would give "true" or "false" where the files use 1 and
// 0. A number such as 30 becomes "30", and an empty value an empty column.
QString optional(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.userType() == QMetaType::Bool)
        return flag(value.toBool());
    return value.toString();
}

// Written whole or not at all: QSaveFile replaces the file only on commit.
bool save(const QString &path, const QList<QStringList> &rows, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The results of the single writes need no test: QSaveFile remembers a write error and
    // commit() then fails.
    for (const QStringList &row : rows)
        file.write(Csv::guardedRecord(row));
    if (!file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Shared by user and profile rights. ownerName turns an identifier into a name and returns an
// empty string when there is no such owner, which leaves the row out.
void addRights(QList<QStringList> &rows, const QString &kind,
               const QList<TStoreContents::Right> &rights,
               const std::function<QString(int)> &ownerName, const TStoreContents &contents)
{
    QSet<QPair<int, int>> seen;
    for (const TStoreContents::Right &right : rights) {
        const QString owner = ownerName(right.ownerId);
        const TStoreContents::Item *item = contents.itemById(right.menuId);
        if (owner.isEmpty() || !item)
            continue;
        // Rows (5, 12, true) and (5, 12, false) have the same key, so only the first is written.
        const QPair<int, int> key(right.ownerId, right.menuId);
        if (seen.contains(key))
            continue; // the first row decides
        seen.insert(key);
        rows.append(QStringList{kind, owner, item->name, optional(right.authorized)});
    }
}

} // namespace

bool write(const TStoreContents &contents, const QString &dir, QString *error)
{
    // mkpath() also succeeds when the folder is there already.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("%1: cannot create the folder").arg(dir);
        return false;
    }
    const QDir out(dir);

    QList<QStringList> profiles{profilesHeader()};
    for (const TStoreContents::Profile &p : contents.profiles)
        profiles.append(QStringList{p.name, optional(p.interval), flag(p.mustChange), optional(p.hideDisable)});

    QList<QStringList> users{usersHeader()};
    for (const TStoreContents::User &u : contents.users) {
        if (u.name == Superuser)
            continue;
        // A user whose profile has no row gets an empty profile column, which the import reads as
        // no profile.
        const TStoreContents::Profile *profile = contents.profileById(u.profileId);
        users.append(QStringList{u.name, u.realName, profile ? profile->name : QString(), flag(u.active),
                      flag(u.expire),
                      u.expiration.isValid() ? u.expiration.toString(Qt::ISODate) : QString()});
    }

    QList<QStringList> items{itemsHeader()};
    for (const TStoreContents::Item &i : contents.items)
        items.append(QStringList{i.name, i.caption});

    QList<QStringList> rights{rightsHeader()};
    addRights(rights, QStringLiteral("user"), contents.userRights,
              [&](int id) {
                  const TStoreContents::User *u = contents.userById(id);
                  return u ? u->name : QString();
              },
              contents);
    addRights(rights, QStringLiteral("profile"), contents.profileRights,
              [&](int id) {
                  const TStoreContents::Profile *p = contents.profileById(id);
                  return p ? p->name : QString();
              },
              contents);

    // The chain stops at the first failure, so error describes that one. Files saved before it
    // keep their new content, as each file is replaced on its own.
    return save(out.filePath(profilesFile()), profiles, error)
        && save(out.filePath(usersFile()), users, error)
        && save(out.filePath(itemsFile()), items, error)
        && save(out.filePath(rightsFile()), rights, error);
}

} // namespace StoreExport
