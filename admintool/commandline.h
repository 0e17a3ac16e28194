#ifndef OSTREL_ADMINTOOL_COMMANDLINE_H
#define OSTREL_ADMINTOOL_COMMANDLINE_H

#include <QStringList>
#include <optional>

// ostreladmin: administration of a security store from a command line.
//
//   ostreladmin COMMAND --dir DIR [--password-file FILE] --admin NAME
//               [--admin-password-file FILE] [--code-file FILE] [options]
//
// The table password comes from --password-file (its first line; "-" reads
// standard input) or, without it, from the terminal with echo off; never
// from an argument, which other users could read in the process list.
// The table password opens the store; every command then acts for an
// administrator it logs in first (admintool/toollogin.h).
namespace AdminCommandLine {

// Exit codes.
enum ExitCode {
    Success = 0,
    UsageError = 1,   // bad command, option or missing argument
    StoreError = 2,   // the store cannot be opened or written, a file cannot be written
    InvalidInput = 3, // import input with problems (nothing written), unknown user
    CheckFailed = 4,  // check found problems
    LoginRefused = 5, // no administrator logged in (see admintool/toollogin.h): nothing done
};

// A secret from the first line of file ("-": standard input) or, with file
// empty, from the terminal with echo off after prompt; nullopt (told on
// standard error) when neither can be read.
std::optional<QString> ReadSecret(const QString &file, const QString &prompt);

// Runs arguments (the program name first) and returns the exit code.
// REQUIRES: a QApplication exists.
int Run(const QStringList &arguments);

} // namespace AdminCommandLine

#endif
