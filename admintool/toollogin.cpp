#include "admintool/toollogin.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "component/accountrulesstep.h"
#include "component/credentialstep.h"
#include "component/totpfactor.h"
#include "component/user.h"
#include "platform/db/changelistener.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/accountstate.h"
#include "store/administrators.h"
#include "store/audittrail.h"
#include "store/secondfactor.h"
#include "store/siteauthenticator.h"
#include "store/sitepolicy.h"
#include "texts/catalog.h"

#include <QCommandLineParser>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace ToolLogin {

namespace {

const QString AdminOption = QStringLiteral("admin");
const QString PasswordFileOption = QStringLiteral("admin-password-file");
const QString CodeFileOption = QStringLiteral("code-file");

void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool stdinIsTerminal()
{
#ifdef Q_OS_UNIX
    return isatty(STDIN_FILENO) == 1;
#else
    return false;
#endif
}

// The login's steps tell the person through the dialog service; a command
// line has no window to show, so their words go to standard error and
// every question is answered as a person closing the box would.
class ConsoleDialogs : public DialogService
{
public:
    MessageButton messageBox(MessageKind, const QString &text, MessageButtons buttons) override
    {
        printLine(text);
        if (buttons & MbOk)
            return MbOk;
        return (buttons & MbCancel) ? MbCancel : MbNo;
    }
    bool inputBox(const QString &, const QString &, QString &, bool) override { return false; }
    bool selectDirectory(const QString &, QString &) override { return false; }
    void showException(const std::exception &error) override
    {
        printLine(QString::fromUtf8(error.what()));
    }
    void setBusy(bool) override {}
};

struct ConsoleScope {
    std::unique_ptr<DialogService> previous = setDialogService(std::make_unique<ConsoleDialogs>());
    ~ConsoleScope() { setDialogService(std::move(previous)); }
};

// The site's lockout, as every workstation applies it: the tool has no
// settings file that could make it stricter.
LockoutPolicy lockoutPolicy(odb::Store &store)
{
    return SitePolicyStore::Read(store).lockout();
}

std::optional<QString> password(const QCommandLineParser &parser, const QString &name)
{
    if (parser.isSet(PasswordFileOption))
        return AdminCommandLine::ReadSecret(parser.value(PasswordFileOption), QString());
    if (!stdinIsTerminal()) {
        printLine(Catalog::format(40863, name));
        return std::nullopt;
    }
    return AdminCommandLine::ReadSecret(QString(), QStringLiteral("Password of %1: ").arg(name));
}

// Where the one-time code comes from: the code file, or the terminal.
TTotpFactor::CodeSource codeSource(const QCommandLineParser &parser)
{
    const bool fromFile = parser.isSet(CodeFileOption);
    const QString file = parser.value(CodeFileOption);
    return [fromFile, file](const QString &name, QString &code) {
        if (!fromFile && !stdinIsTerminal()) {
            printLine(Catalog::format(40870, name));
            return false;
        }
        const std::optional<QString> read = AdminCommandLine::ReadSecret(
            fromFile ? file : QString(), QStringLiteral("Code of %1's second factor: ").arg(name));
        if (!read)
            return false;
        code = read->trimmed();
        return true;
    };
}

TUser userOf(odb::Table &users, const QString &name)
{
    auto field = [&users](const char *fieldName) { return users.fieldByName(QLatin1String(fieldName)); };
    TUser user;
    user.UserName = name;
    user.UserId = field("USER_ID")->asInteger();
    user.RealName = field("REAL_NAME")->asString();
    user.LastPwdChange = field("LAST_PWD_CHANGE")->asDate();
    user.ExpirationDate = field("EXPIRATION_DATE")->asDate();
    user.UserExpire = field("USER_EXPIRE")->asBoolean();
    user.UserActive = field("USER_ACTIVE")->asBoolean();
    user.ProfileId = field("PROFILE_ID")->asInteger();
    return user;
}

std::unique_ptr<odb::Table> openTable(const TAdminStore &store, const char *file)
{
    auto table = std::make_unique<odb::Table>();
    table->setDatabaseName(store.databaseName());
    table->setTableName(QLatin1String(file));
    table->open();
    return table;
}

int refused()
{
    return AdminCommandLine::LoginRefused;
}

} // namespace

QString toolName()
{
    return QStringLiteral("ostreladmin");
}

void addOptions(QCommandLineParser &parser)
{
    parser.addOption({AdminOption,
                      QStringLiteral("The administrator this command acts for (the superuser or "
                                     "a person whose profile administers users)."),
                      QStringLiteral("NAME")});
    parser.addOption({PasswordFileOption,
                      QStringLiteral("File whose first line is the administrator's password "
                                     "(\"-\": standard input). Without it the terminal is asked."),
                      QStringLiteral("FILE")});
    parser.addOption({CodeFileOption,
                      QStringLiteral("File whose first line is the administrator's one-time code "
                                     "or recovery code, when the profile requires a second "
                                     "factor. Without it the terminal is asked."),
                      QStringLiteral("FILE")});
}

QString secretOnCommandLine(const QStringList &arguments)
{
    static const QStringList secrets = {QStringLiteral("--password"), QStringLiteral("--admin-password"),
                                        QStringLiteral("--code"), QStringLiteral("--table-password")};
    for (const QString &argument : arguments) {
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (secrets.contains(option))
            return Catalog::format(40869, option);
    }
    return QString();
}

int LogIn(const QCommandLineParser &parser, TAdminStore &store)
{
    const QString name = parser.value(AdminOption);
    if (name.isEmpty()) {
        printLine(Catalog::text(40862));
        return refused();
    }
    // Standard input holds one secret; a second reader would get whatever
    // the first one's buffer left.
    int fromStdin = 0;
    for (const QString &option : {QStringLiteral("password-file"), PasswordFileOption, CodeFileOption})
        fromStdin += parser.value(option) == QLatin1String("-") ? 1 : 0;
    if (fromStdin > 1) {
        printLine(Catalog::text(40871));
        return AdminCommandLine::UsageError;
    }
    const std::optional<QString> typed = password(parser, name);
    if (!typed)
        return refused();

    // The attempt is counted and recorded in the tables a workstation's
    // first login gives an older store; no row of the six changes.
    store.ensureSecurityTables();
    const ConsoleScope console;
    odb::Store &s = store.database()->store();
    const QString context = QStringLiteral(" (%1)").arg(toolName());
    std::unique_ptr<odb::Table> users = openTable(store, "users.DB");
    std::unique_ptr<odb::Table> profiles = openTable(store, "profiles.DB");

    // The component's credential step: the lockout counts the attempt
    // before the password is compared, and a refusal is recorded. The
    // answer is the same whatever the reason.
    SiteAuthenticator authenticator(s, *users);
    const TCredentialStep::Result credentials =
        TCredentialStep(s, authenticator, lockoutPolicy(s)).check(name, *typed, context);
    if (credentials.verdict != LoginVerdict::Passed) {
        printLine(Catalog::text(40861));
        return refused();
    }
    const QString account = authenticator.accountName(name);
    // A refusal after a right password takes its count back, as the
    // component does: it was not a guess.
    auto withdraw = [&](const QString &reason) {
        s.write([&] {
            AccountState::Withdraw(s, account, credentials.attempt);
            if (!reason.isEmpty())
                AuditTrail::Record(s, AuditTrail::Kind::LoginFailed, reason + context, account);
        });
    };
    // A directory person administers only through a users row linked to it.
    if (!users->findKey({account})) {
        withdraw(QStringLiteral("not an administrator"));
        printLine(Catalog::format(40860, name));
        return refused();
    }
    TUser user = userOf(*users, account);

    TAccountRulesStep::Hooks hooks;
    hooks.locateProfile = [&profiles](int id) {
        return profiles->locate(QStringLiteral("PROF_ID"), {id});
    };
    const bool directory = authenticator.usedDirectory();
    hooks.changePassword = [&] {
        if (directory)
            return true; // the directory keeps the password and its ageing
        AuditTrail::Record(s, AuditTrail::Kind::LoginFailed,
                           QStringLiteral("password change due") + context, account);
        printLine(Catalog::format(40865, account));
        return false;
    };
    if (TAccountRulesStep(*users, *profiles, hooks).check(user) != LoginVerdict::Passed) {
        withdraw(QString()); // the step recorded why
        return refused();
    }

    if (!Administrators::IsAdministrator(s, account)) {
        withdraw(QStringLiteral("not an administrator"));
        printLine(Catalog::format(40860, account));
        return refused();
    }

    // The second factor, as the login asks for it; the tool cannot show
    // the enrolment's QR code, so an account not enrolled yet enrols at a
    // workstation first. A wrong code stays counted as a failed login.
    TTotpFactor factor([&s]() -> odb::Store & { return s; },
                       [source = codeSource(parser)] { return source; });
    if (factor.isRequired(user)) {
        if (!SecondFactor::IsEnrolled(s, user.UserId)) {
            withdraw(QStringLiteral("second factor not enrolled"));
            printLine(Catalog::format(40864, account));
            return refused();
        }
        if (factor.verify(user) != LoginVerdict::Passed) {
            printLine(Catalog::text(40861));
            return refused();
        }
    }

    s.write([&] {
        // Nothing another workstation shows changes.
        odb::announceQuietly(s);
        AccountState::RecordSuccess(s, account, AuditTrail::workstation(), credentials.attempt);
        AuditTrail::Record(s, AuditTrail::Kind::LoginSucceeded, toolName(), account);
    });
    AuditTrail::setActor(account);
    return AdminCommandLine::Success;
}

} // namespace ToolLogin
