#ifndef OSTREL_ADMINTOOL_MFACOMMAND_H
#define OSTREL_ADMINTOOL_MFACOMMAND_H

#include <QStringList>

class TAdminStore;

// "ostreladmin mfa ACTION USER": the second factor of one account.
//   status  whether USER is enrolled (since when, recovery codes left) and
//           whether USER must give a second factor;
//   reset   removes USER's enrolment and recovery codes (USER enrols
//           again at the next login);
//   enroll  enrols USER with a new secret and prints, once, the key URI
//           (first line) and the recovery codes; refused when USER is
//           enrolled already (reset first).
// Resets and enrolments are recorded in the audit trail, never the secret
// or a code. Returns an AdminCommandLine::ExitCode.
namespace MfaCommand {

// The actions, for the help text.
QString Usage();

int Run(const QStringList &positionals, TAdminStore &store);

} // namespace MfaCommand

#endif
