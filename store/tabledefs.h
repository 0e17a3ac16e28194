#ifndef OSTREL_STORE_TABLEDEFS_H
#define OSTREL_STORE_TABLEDEFS_H

#include "platform/db/tabledescriptor.h"

#include <QList>
#include <QString>

// The layout of the six security tables: file names, fields in order with
// their types and sizes, and primary keys. The setup program creates the
// store from these descriptors, the tests build their stores from them, and
// the data module names its tables with the same file names.
namespace TableDefs {

// File names, with the mixed case of their extensions.
inline QString usersFile() { return QStringLiteral("users.DB"); }
inline QString profilesFile() { return QStringLiteral("profiles.DB"); }
inline QString progsFile() { return QStringLiteral("progs.DB"); }
inline QString uaccessFile() { return QStringLiteral("uaccess.db"); }
inline QString paccessFile() { return QStringLiteral("paccess.db"); }
inline QString historyFile() { return QStringLiteral("history.db"); }

// Characters the password fields hold; scrambling keeps the length, so this
// is also the longest account password.
constexpr int UserPasswordSize = 20;
constexpr int UserNameSize = 10;

// The six descriptors in the order the setup program creates them (users,
// paccess, profiles, progs, uaccess, history), each protected by
// masterPassword (the scrambled table password).
QList<odb::TableDescriptor> descriptors(const QString &masterPassword);

// The descriptor of one table, by file name (case-insensitive).
// REQUIRES: fileName is one of the six file names above.
odb::TableDescriptor descriptor(const QString &fileName, const QString &masterPassword);

} // namespace TableDefs

#endif
