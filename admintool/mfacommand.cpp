/*
 * Reports, removes or creates the second factor of one account named on the command line. Run()
 * checks the action word, then finds the account, and only then calls status(), reset() or
 * enroll(), so these work on a user that exists. Results go to standard output and refusals to
 * standard error; the exit code tells a wrong action from an unknown or already enrolled user.
 */
#include "admintool/mfacommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/recoverycodes.h"
#include "store/secondfactor.h"
#include "store/secondfactorpolicy.h"
#include "store/totp.h"
#include "texts/catalog.h"

#include <cstdio>

namespace MfaCommand {

using namespace AdminCommandLine;

namespace {

// The account with this name has its own flag in the call to SecondFactorPolicy::Required(),
// beside its profile.
const QString Superuser = QStringLiteral("master");

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

struct Account {
    int userId = 0;
    int profileId = 0;
    QString name;
};

// Fills *account only when a row is found; otherwise it returns false and leaves it untouched.
bool findAccount(odb::Store &store, const QString &name, Account *account)
{
    odb::Statement st(store, QStringLiteral("SELECT USER_ID, PROFILE_ID, USER_NAME FROM Users WHERE USER_NAME = ?1"));
    st.bindAll({ name });
    if (!st.step())
        return false;
    account->userId = int(st.int64(0));
    account->profileId = int(st.int64(1));
    // The name as stored, not as typed, is what the later output and the audit record carry.
    account->name = st.raw(2).toString();
    return true;
}

int status(odb::Store &store, const Account &account)
{
    const bool required = SecondFactorPolicy::Required(store, account.name == Superuser, account.profileId);
    const QDateTime since = SecondFactor::EnrolledAt(store, account.userId);
    QString line = account.name + QStringLiteral(": ");
    // An invalid date stands for no enrolment, so recovery codes are counted only for an enrolled
    // account.
    if (since.isValid())
        line += QStringLiteral("enrolled since %1 UTC, %2 recovery codes left")
                    .arg(since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                    .arg(RecoveryCodes::Remaining(store, account.userId));
    else
        line += QStringLiteral("not enrolled");
    line += required ? QStringLiteral("; second factor required") : QStringLiteral("; second factor not required");
    printLine(stdout, line);
    return Success;
}

int reset(odb::Store &store, const Account &account)
{
    // False means there was no enrolment to remove. That still ends with Success, so a script can
    // repeat the reset.
    if (!SecondFactor::ResetAndRecord(store, account.userId, account.name)) {
        printLine(stdout, QStringLiteral("%1: not enrolled; nothing to reset").arg(account.name));
        return Success;
    }
    printLine(stdout, Catalog::format(40470, account.name));
    return Success;
}

// The secret leaves this process only on standard output, once.
int enroll(odb::Store &store, const Account &account)
{
    if (SecondFactor::IsEnrolled(store, account.userId)) {
        printLine(stderr, QStringLiteral("%1: enrolled already; reset first").arg(account.name));
        return InvalidInput;
    }
    const SecondFactorSettings settings = SecondFactorPolicy::Read(store);
    const QByteArray secret = Totp::GenerateSecret();
    QStringList codes;
    // Enrolment, recovery codes and audit record go into one write, and printing waits until it
    // returns, so no secret or code is shown when the write throws.
    store.write([&] {
        SecondFactor::Enrol(store, account.userId, secret);
        codes = RecoveryCodes::Generate(store, account.userId);
        AuditTrail::Record(store, AuditTrail::Kind::SecondFactorEnrolled,
            QStringLiteral("%1 by the administration tool").arg(account.name));
    });
    printLine(stdout, Totp::KeyUri(settings.issuer, account.name, secret, settings.digits, settings.period));
    for (const QString &code : codes)
        printLine(stdout, code);
    return Success;
}

} // namespace

QString Usage()
{
    return QStringLiteral("status: enrolment and requirement; reset: the account enrols again at "
                          "its next login; enroll: prints the key URI and the recovery codes once.");
}

int Run(const QStringList &positionals, TAdminStore &store)
{
    // value() gives an empty string for a missing argument, so leaving out ACTION ends in the
    // usage error below.
    const QString action = positionals.value(0);
    if (action != QLatin1String("status") && action != QLatin1String("reset")
        && action != QLatin1String("enroll")) {
        printLine(stderr, QStringLiteral("mfa: ACTION must be status, reset or enroll, not \"%1\".").arg(action));
        return UsageError;
    }
    odb::Store &s = store.database()->store();
    Account account;
    if (!findAccount(s, positionals.value(1), &account)) {
        printLine(stderr, Catalog::format(40221, positionals.value(1)));
        return InvalidInput;
    }
    if (action == QLatin1String("status"))
        return status(s, account);
    // status has returned by now, so merely asking about an account does not call this; reset and
    // enroll change what is stored.
    store.ensureSecurityTables();
    if (action == QLatin1String("reset"))
        return reset(s, account);
    return enroll(s, account);
}

} // namespace MfaCommand
