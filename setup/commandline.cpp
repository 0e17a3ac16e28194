/*
 * Runs the setup without a window, from argument check to exit code. IsCommandLine() looks at the
 * raw argv by itself, so it works before any Qt object exists; Run() then parses the arguments
 * with QCommandLineParser. Run() settles help, stray arguments, the secrets and missing options in
 * that order, and a failed check prints a message and returns UsageError before a database object
 * is made. Only then does it swap in ConsoleDialogs and hand the values to SetupRun, whose outcome
 * becomes Success or RunFailed.
 */
#include "setup/commandline.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "setup/consoledialogs.h"
#include "setup/setuprun.h"

#include <QCommandLineParser>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <optional>

namespace SetupCommandLine {

namespace {

    // IsCommandLine() compares against this list, while the parser knows only what addOptions()
    // declares, so a new option belongs in both. One missing here would not select the
    // command-line mode by itself.
    const char *const OptionNames[] = {
        "dir",
        "password",
        "password-file",
        "master-password",
        "master-password-file",
        "old-password",
        "old-password-file",
        "help",
    };

    void printLine(FILE *stream, const QString &text)
    {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stream);
        std::fflush(stream);
    }

    // A secret given either inline or in a file (first line, without its line
    // break). Returns false, with a message on standard error, when both are
    // given or the file cannot be read.
    bool secret(const QCommandLineParser &parser, const QString &inlineName,
        const QString &fileName, std::optional<QString> *value)
    {
        const bool inlineSet = parser.isSet(inlineName);
        const bool fileSet = parser.isSet(fileName);
        if (inlineSet && fileSet) {
            printLine(stderr,
                QStringLiteral("Use --%1 ou --%2, não os dois/Use --%1 or --%2, not both.")
                    .arg(inlineName, fileName));
            return false;
        }
        // When neither form is given, *value stays unset, which lets Run() tell a missing password
        // from an empty one.
        if (inlineSet) {
            *value = parser.value(inlineName);
        } else if (fileSet) {
            QFile file(parser.value(fileName));
            if (!file.open(QIODevice::ReadOnly)) {
                printLine(stderr,
                    QStringLiteral("Não foi possível ler %1/Cannot read %1.")
                        .arg(parser.value(fileName)));
                return false;
            }
            // Only the first line counts: "abc\r\nxyz" is cut to "abc\r" and then to "abc". Spaces
            // are kept as part of the secret, and an empty file yields an empty secret that still
            // counts as given.
            QString text = QString::fromUtf8(file.readAll());
            const int lineEnd = text.indexOf(QLatin1Char('\n'));
            if (lineEnd >= 0)
                text.truncate(lineEnd);
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            *value = text;
        }
        return true;
    }

    void addOptions(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(
            QStringLiteral("Cria ou reconstrói as tabelas de segurança do Ostrel num diretório "
                           "ou num servidor PostgreSQL.\n"
                           "Creates or rebuilds the Ostrel security tables in a directory "
                           "or on a PostgreSQL server."));
        parser.addOption({ QStringLiteral("dir"),
            QStringLiteral("Diretório das tabelas ou URI postgresql:// do servidor/"
                           "Table directory or postgresql:// server URI."),
            QStringLiteral("DIR|URI") });
        parser.addOption({ QStringLiteral("password"),
            QStringLiteral("Password para tabela/Table password."), QStringLiteral("PWD") });
        parser.addOption({ QStringLiteral("password-file"),
            QStringLiteral("Arquivo com a password para tabela/File holding the table password."),
            QStringLiteral("FILE") });
        parser.addOption({ QStringLiteral("master-password"),
            QStringLiteral("Senha inicial do usuário master/Initial master password."),
            QStringLiteral("PWD") });
        parser.addOption({ QStringLiteral("master-password-file"),
            QStringLiteral(
                "Arquivo com a senha do usuário master/File holding the master password."),
            QStringLiteral("FILE") });
        parser.addOption({ QStringLiteral("old-password"),
            QStringLiteral(
                "Password atual de tabelas existentes/Current password of an existing store."),
            QStringLiteral("PWD") });
        parser.addOption({ QStringLiteral("old-password-file"),
            QStringLiteral("Arquivo com a password atual/File holding the current password."),
            QStringLiteral("FILE") });
        parser.addHelpOption();
    }

} // namespace

bool IsCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-?") == 0)
            return true;
        if (std::strncmp(arg, "--", 2) != 0)
            continue;
        for (const char *name : OptionNames) {
            const size_t length = std::strlen(name);
            // The name must end where the argument ends or at '=', so "--dir=/x" matches but
            // "--directory" does not, and "--password-file" is passed over by "password" and found
            // by its own entry. The index stays in bounds because the characters before it have
            // just matched.
            if (std::strncmp(arg + 2, name, length) == 0
                && (arg[2 + length] == '\0' || arg[2 + length] == '='))
                return true;
        }
    }
    return false;
}

int Run(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse() only reports failure, whereas process() would print the error and end the program
    // itself, so the exit code stays with this function.
    if (!parser.parse(arguments)) {
        printLine(stderr, parser.errorText());
        return UsageError;
    }
    // Handled ahead of the required options, so --help alone succeeds.
    if (parser.isSet(QStringLiteral("help"))) {
        printLine(stdout, parser.helpText());
        return Success;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printLine(stderr,
            QStringLiteral("Argumento inesperado/Unexpected argument: %1")
                .arg(parser.positionalArguments().first()));
        return UsageError;
    }

    std::optional<QString> password;
    std::optional<QString> master;
    std::optional<QString> old;
    // The || stops at the first pair that fails; secret() has already printed why, so nothing is
    // added here.
    if (!secret(parser, QStringLiteral("password"), QStringLiteral("password-file"), &password)
        || !secret(parser, QStringLiteral("master-password"),
            QStringLiteral("master-password-file"), &master)
        || !secret(
            parser, QStringLiteral("old-password"), QStringLiteral("old-password-file"), &old))
        return UsageError;
    if (!parser.isSet(QStringLiteral("dir"))) {
        printLine(stderr, QStringLiteral("Falta --dir/Missing --dir."));
        return UsageError;
    }
    if (!password) {
        printLine(stderr, QStringLiteral("Falta --password/Missing --password."));
        return UsageError;
    }
    // The superuser's password has no default; a script must name it.
    if (!master) {
        printLine(stderr, QStringLiteral("Falta --master-password/Missing --master-password."));
        return UsageError;
    }

    // Installed before the run so that dialogs asked for during it are answered on the console;
    // the service that was in place is kept and put back once the run returns.
    std::unique_ptr<DialogService> previous = setDialogService(std::make_unique<ConsoleDialogs>());
    odb::Database db;
    db.setDatabaseName(QStringLiteral("SetupdbUsers"));
    db.setDriverName(QStringLiteral("STANDARD"));
    odb::Table tblUsers;
    // Declared after db and tblUsers, which it is given, so it is destroyed before them.
    SetupRun run(db, tblUsers);
    run.setSuperuserPassword(*master);
    if (old)
        run.setOldPassword(*old);
    const SetupRun::Outcome outcome = run.run(parser.value(QStringLiteral("dir")), *password);
    setDialogService(std::move(previous));
    // Every outcome other than Created gives the same exit code, RunFailed.
    return outcome == SetupRun::Outcome::Created ? Success : RunFailed;
}

} // namespace SetupCommandLine
