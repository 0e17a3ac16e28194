#ifndef OSTREL_ADMINTOOL_DIRECTORYCOMMAND_H
#define OSTREL_ADMINTOOL_DIRECTORYCOMMAND_H

class QCommandLineParser;
class TAdminStore;

// "ostreladmin directory ACTION": the site's directory login.
//   show                 the configuration (the service password never shown)
//   set OPTIONS          changes the options given, keeps the others; the
//                        service password only from a file or the terminal,
//                        and on a file store a warning that anyone with the
//                        table password can read it
//   test NAME            looks NAME up and binds with their password (from
//                        --user-password-file or the terminal), in the
//                        catalog's words
//   link USER DIRNAME    makes the store user USER the directory person
//                        DIRNAME's row (its store password stops working)
//   sync --dry-run|--apply  lists (and deactivates) users whose directory
//                        person is gone or in no mapped group
// link and sync search with no person logging in: with the stored service
// account, or one given for the run (--bind-dn, --bind-password-file); a
// site that binds as the person and keeps no account must give one.
namespace DirectoryCommand {

void addOptions(QCommandLineParser &parser);
// Returns the tool's exit code.
int run(const QCommandLineParser &parser, TAdminStore &store);

} // namespace DirectoryCommand

#endif
