#ifndef OSTREL_SETUP_STOREBUILDER_H
#define OSTREL_SETUP_STOREBUILDER_H

#include <QString>

namespace odb {
class Database;
class Table;
}

// The engine work of the setup program, without any dialog: creating or
// rebuilding the six tables and storing the superuser row. The setup window,
// its command line and the tests' temporary stores all build stores with it,
// so a test store is exactly what the setup program makes.
namespace StoreBuilder {

// Name and identifier of the built-in superuser account.
inline QString superuserName() { return QStringLiteral("master"); }
constexpr int SuperuserId = 1;

// Creates each of the six tables, and the audit and failed-attempt tables
// beside them, that db's store lacks and rebuilds each one it has (fields
// and rows kept, keys rebuilt, store password set to scrambledPassword,
// compacted); the rebuild of an existing store is recorded in its audit
// trail. scrambledPassword is added to the session
// first; to change the password of an existing store the session must also
// hold the old one. An existing store that no held password opens is an
// engine error raised before anything is changed. Stops at the first engine
// failure other than "table exists" and raises it.
// REQUIRES: db names a directory that exists.
void BuildTables(odb::Database &db, const QString &scrambledPassword);

// Whether the open users table holds the superuser row.
// REQUIRES: users is open.
bool HasSuperuser(odb::Table &users);

// Stores the superuser row ("master", "master", a reference to the hash of
// password (PasswordVault), identifier 1, every other field empty) with its
// hash, in one write, unless users already holds one. Throws EScramble,
// storing nothing, for a character without a Windows-1252 byte.
// Returns true when the row was stored now. A key violation (another process
// stored it first) counts as already present; any other failure discards the
// new row and is raised.
// REQUIRES: users is open and browsing.
bool AddSuperuser(odb::Table &users, const QString &password);

// The modes ostrelsetup gives the security folder and the store file,
// whatever the process's umask: the people who share them (the file's
// group) may read and write, nobody else may even list the folder. The
// folder's set-group-id bit makes what SQLite creates in it (the rollback
// journal) belong to the same group.
constexpr unsigned FolderMode = 02770;
constexpr unsigned FileMode = 0660;

// Gives directory (when folderCreated: the run created it) and its store
// file those modes: a new store file (fileCreated) gets FileMode, an
// existing one loses only what anyone outside its group could do; a folder
// that was there already keeps its mode. Returns the sentence that says so
// (bilingual, like the program's other messages), and what could not be
// done, when the system refused; empty for a server store.
QString ShareWithGroup(const QString &directory, bool folderCreated, bool fileCreated);

} // namespace StoreBuilder

#endif
