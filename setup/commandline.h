#ifndef OSTREL_SETUP_COMMANDLINE_H
#define OSTREL_SETUP_COMMANDLINE_H

#include <QStringList>

// The command-line mode of the setup program, for scripted deployment:
//
//   ostrelsetup --dir DIR --password PWD --master-password PWD
//
// with --password-file, --master-password-file and --old-password-file as
// alternatives that keep secrets out of process listings, --old-password to
// change the table password of an existing store, and --help. It runs the
// same creation run as the window without one.
namespace SetupCommandLine {

// Exit codes.
enum ExitCode { Success = 0, RunFailed = 1, UsageError = 2 };

// Whether the arguments ask for the command-line mode: any option of ours.
// Decided before any application object exists, to pick the right one.
bool IsCommandLine(int argc, char **argv);

// Parses arguments (the program name first) and runs; returns the exit code.
// REQUIRES: a QCoreApplication exists.
int Run(const QStringList &arguments);

} // namespace SetupCommandLine

#endif
