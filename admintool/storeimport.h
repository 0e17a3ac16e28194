#ifndef OSTREL_ADMINTOOL_STOREIMPORT_H
#define OSTREL_ADMINTOOL_STOREIMPORT_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

// An import of the CSV files StoreExport writes (any of the four may be
// left out) into a store. The whole input is validated first and every
// problem reported with its file and line; only input without a problem is
// applied, in one transaction, so a store gets all of it or nothing.
//
// A large site's files (a million rights rows and more) take little memory:
// the rights file is read row by row, never whole, and every right is kept
// as one byte per owner and item (see TImportPlan); the rows are written by
// prepared statements that insert many rows each.
//
// A field written with a leading apostrophe to keep a spreadsheet from
// running it is read without it (see Csv::guardedRecord).
//
// Users and profiles must be new to the store. Items already registered
// are used as they are. A rights row sets the owner's row for the item
// (the first, when there are several). Afterwards every new owner has a
// row for every item and every owner a row for every new item: missing
// ones are added not authorized, except that a new user with a profile and
// no rights row in the file gets the profile's rights, as a user made in
// the administration window does.
//
// Every change is recorded in the audit trail in the same transaction:
// each profile and user created, the items added to the registry, and
// each owner whose rights changed with the number of items changed (rows
// that only come with new items, not authorized, change no right).
//
// Imported users get the password from the password file given, or a
// generated one each, an empty date of last change, and the mark of
// ForcedPasswordChange, so that the first login makes each of them change
// it, whatever the profile says.
//
// REQUIRES for apply(): the store has the account-security tables
// (TAdminStore::ensureSecurityTables); without them apply() fails and
// writes nothing.
class TStoreImport
{
public:
    explicit TStoreImport(const QString &databaseName);
    ~TStoreImport();

    // Reads and validates the files in dir against the store. Returns true
    // when there is no problem; problems() lists them either way.
    bool load(const QString &dir);
    // Each problem as "file:line: message".
    QStringList problems() const;

    // Every imported user gets password instead of a generated one. False,
    // with a problem added, when it cannot be stored.
    bool setInitialPassword(const QString &password);

    // Writes what load() read. Returns the generated passwords (user, password),
    // empty when an initial password was set. Throws the engine's error,
    // after rolling everything back.
    // REQUIRES: load() returned true.
    QList<QPair<QString, QString>> apply();

    // What load() found: profiles, users, items and rights rows.
    QString summary() const;

    // The events apply() records, in its order, each as "kind detail"
    // (e.g. "user_created ana", "rights_applied user ana: 3 changed").
    // REQUIRES: load() returned true.
    QStringList changes() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
