#ifndef OSTREL_ADMINTOOL_STOREEXPORT_H
#define OSTREL_ADMINTOOL_STOREEXPORT_H

#include <QString>
#include <QStringList>

struct TStoreContents;

// The CSV files of an export, each with a header row (UTF-8, RFC 4180):
//   profiles.csv  name,interval_change_pwd,must_change_pwd,hide_disable_menu
//   users.csv     name,real_name,profile,active,expires,expiration_date
//   items.csv     name,caption
//   rights.csv    owner_kind,owner,item,authorized
// Booleans are 1 or 0, dates yyyy-MM-dd, an empty field an empty column.
// A value a spreadsheet would run as a formula is written with a leading
// apostrophe (Csv::guardedRecord), which the import takes off again.
// owner_kind is "user" or "profile". Users go without their passwords, and
// the superuser's row is not exported (every store has its own); its
// rights rows are.
namespace StoreExport {

QString profilesFile();
QString usersFile();
QString itemsFile();
QString rightsFile();
QStringList profilesHeader();
QStringList usersHeader();
QStringList itemsHeader();
QStringList rightsHeader();

// Writes the four files into dir (created when missing). Of the rows of
// one owner for one item only the first is written: it alone decides.
// Rights rows for missing owners or items are left out (see StoreCheck).
// Returns false with error set when a file cannot be written.
bool write(const TStoreContents &contents, const QString &dir, QString *error);

} // namespace StoreExport

#endif
