/*
 * Runs one ostreladmin command from its argument list and returns the exit code. Run picks the
 * command, checks its arguments, obtains the table password, opens a TAdminStore and has ToolLogin
 * log an administrator in; only then does the command's own function run. Those functions check
 * their option values, write the result to standard output or a file, and return a code instead of
 * ending the program. An Exception they let through ends in Run's catch as StoreError. The command
 * table drives lookup and general help, while options, argument counts and dispatch compare the
 * name again in separate places.
 */
#include "admintool/commandline.h"

#include "admin/rightsreport.h"
#include "admintool/adminstore.h"
#include "admintool/csv.h"
#include "admintool/mfacommand.h"
#include "admintool/directorycommand.h"
#include "admintool/policycommand.h"
#include "admintool/profileadmincommand.h"
#include "admintool/sessionscommand.h"
#include "admintool/sitepolicycommand.h"
#include "admintool/storecheck.h"
#include "admintool/storecontents.h"
#include "admintool/storeexport.h"
#include "admintool/storeimport.h"
#include "admintool/toollogin.h"
#include "component/ostrelerror.h"
#include "component/rightsexplanation.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/accountunlock.h"
#include "store/administrators.h"
#include "store/auditcsv.h"
#include "store/audittrail.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "store/sitepolicy.h"
#include "store/unknownname.h"
#include "texts/catalog.h"

#include <QCommandLineParser>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace AdminCommandLine {

namespace {

struct Command {
    const char *name;
    const char *summary;
};

// The order here is the order in the general help. A new command needs more than a row:
// addCommandOptions must register its options, and Run must know how many positional arguments it
// takes (none by default) and have a branch for it, since a name without a branch falls through to
// check.
const Command Commands[] = {
    {"users", "Lists the users (name, real name, profile, active, expires)."},
    {"profiles", "Lists the profiles (name, password interval, must change, unauthorized items)."},
    {"rights", "The effective rights of a user, with the reason for each item."},
    {"export", "Writes users, profiles, items and rights as CSV files into a folder."},
    {"import", "Reads those CSV files into the store: all of them or nothing."},
    {"unlock", "Unlocks a user's account locked by failed logins (recorded in the audit trail)."},
    {"events", "Lists the audit trail newest first, filtered by user, kind and days."},
    {"check", "Checks the store file and the rights invariants."},
    {"mfa", "A user's second factor: mfa status|reset|enroll USER."},
    {"policy", "Shows or sets the password policy (policy show | policy set OPTIONS)."},
    {"directory", "Directory login: show | set OPTIONS | test NAME | link USER NAME | sync."},
    {"sessions", "Lists the open sessions (--all: also the ended ones): who is logged in where."},
    {"end-session", "Ends a session (ID) or every session of a user (--user), with --reason."},
    {"session-settings", "Shows or sets the session times (--keepalive, --stale-after, ...)."},
    {"site-policy", "Shows or sets the site's lockout and times (--lockout-threshold, ...)."},
    {"profile-admin", "Marks a profile as administering users or not: profile-admin PROFILE on|off."},
};

// Writes the bytes as they are, with no conversion to the locale's encoding. The flush on each
// call keeps standard output and standard error in order when both go to the same place.
void write(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void printLine(FILE *stream, const QString &text)
{
    write(stream, text.toUtf8() + '\n');
}

QString generalHelp()
{
    QString out = QStringLiteral(
        "Usage: ostreladmin COMMAND --dir DIR [--password-file FILE] --admin NAME\n"
        "                   [--admin-password-file FILE] [--code-file FILE] [options]\n\n"
        "Commands:\n");
    // The summaries start in one column, past the longest name.
    int width = 0;
    // The longest name, session-settings, has 16 characters, so width becomes 18; with the two
    // leading blanks each summary starts after 20 characters.
    for (const Command &c : Commands)
        width = qMax(width, int(qstrlen(c.name)) + 2);
    for (const Command &c : Commands)
        out += QStringLiteral("  %1%2\n")
                   .arg(QString::fromLatin1(c.name).leftJustified(width), QLatin1String(c.summary));
    out += QStringLiteral(
        "\nThe table password is read from --password-file (first line; \"-\" for standard\n"
        "input) or, without it, from the terminal. Every command then logs in the\n"
        "administrator it acts for (--admin NAME): the password from --admin-password-file\n"
        "or the terminal, the second factor's code from --code-file or the terminal when\n"
        "the profile requires one. Secrets are never given on the command line.\n"
        "\"ostreladmin COMMAND --help\" shows the options of a command.\n\n"
        "Exit codes: 0 success, 1 usage error, 2 store or file error, 3 invalid input\n"
        "(nothing written) or unknown user, 4 check found problems, 5 login refused\n"
        "(nothing done).\n");
    return out;
}

// These options exist for every command. The help option is only registered here: parse does not
// act on it, so Run has to test for it.
void addCommonOptions(QCommandLineParser &parser, const Command &command)
{
    parser.setApplicationDescription(QLatin1String(command.summary));
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Folder of the security store."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("password-file"),
                      QStringLiteral("File whose first line is the table password (\"-\": "
                                     "standard input). Without it the terminal is asked."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("language"),
                      QStringLiteral("Language of the catalog texts (pt_BR, en)."),
                      QStringLiteral("LANG")});
    ToolLogin::addOptions(parser);
    parser.addHelpOption();
}

// Registers what only the named command accepts, so the parser itself rejects, say, --user given
// to users. The same option can then mean different things: --from is a folder for import but a
// day for events. Commands without a branch, such as check, have no options of their own.
// Positional arguments declared here serve the help text only; Run enforces their number.
void addCommandOptions(QCommandLineParser &parser, const QString &name)
{
    if (name == QLatin1String("rights")) {
        parser.addOption({QStringLiteral("user"), QStringLiteral("The user to explain."),
                          QStringLiteral("USER")});
        parser.addOption({QStringLiteral("format"), QStringLiteral("text (default), csv or pdf."),
                          QStringLiteral("FORMAT")});
        parser.addOption({QStringLiteral("output"),
                          QStringLiteral("File to write (required for pdf; default: standard "
                                         "output)."),
                          QStringLiteral("FILE")});
    } else if (name == QLatin1String("export")) {
        parser.addOption({QStringLiteral("to"), QStringLiteral("Folder to write the files into."),
                          QStringLiteral("FOLDER")});
    } else if (name == QLatin1String("unlock")) {
        parser.addPositionalArgument(QStringLiteral("USER"),
                                     QStringLiteral("The user to unlock. A user that is not "
                                                    "locked is left as it is (exit code 0); "
                                                    "an unknown user gives exit code 3."));
    } else if (name == QLatin1String("mfa")) {
        parser.addPositionalArgument(QStringLiteral("ACTION"), MfaCommand::Usage());
        parser.addPositionalArgument(QStringLiteral("USER"), QStringLiteral("The user."));
    } else if (name == QLatin1String("events")) {
        parser.addOption({QStringLiteral("user"),
                          QStringLiteral("Only the events of this Ostrel user (exact name): "
                                         "those it did and those done to its account."),
                          QStringLiteral("USER")});
        // The codes come from the same list that events checks the value against, so the help and
        // the check agree.
        parser.addOption({QStringLiteral("kind"),
                          QStringLiteral("Only events of this kind: %1.")
                              .arg(AuditTrail::kindCodes().join(QStringLiteral(", "))),
                          QStringLiteral("KIND")});
        parser.addOption({QStringLiteral("from"),
                          QStringLiteral("Only events on or after this day (UTC)."),
                          QStringLiteral("yyyy-MM-dd")});
        parser.addOption({QStringLiteral("to"),
                          QStringLiteral("Only events on or before this day (UTC)."),
                          QStringLiteral("yyyy-MM-dd")});
        parser.addOption({QStringLiteral("format"),
                          QStringLiteral("text (default) or csv (the audit page's export)."),
                          QStringLiteral("FORMAT")});
        parser.addOption({QStringLiteral("output"),
                          QStringLiteral("File to write (default: standard output)."),
                          QStringLiteral("FILE")});
    } else if (name == QLatin1String("policy")) {
        PolicyCommand::addOptions(parser);
    } else if (name == QLatin1String("directory")) {
        DirectoryCommand::addOptions(parser);
    } else if (name == QLatin1String("sessions")) {
        SessionsCommand::addListOptions(parser);
    } else if (name == QLatin1String("end-session")) {
        SessionsCommand::addEndOptions(parser);
    } else if (name == QLatin1String("session-settings")) {
        SessionsCommand::addSettingsOptions(parser);
    } else if (name == QLatin1String("site-policy")) {
        SitePolicyCommand::addOptions(parser);
    } else if (name == QLatin1String("profile-admin")) {
        parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile's name."));
        parser.addPositionalArgument(QStringLiteral("STATE"), ProfileAdminCommand::Usage());
    } else if (name == QLatin1String("import")) {
        parser.addOption({QStringLiteral("from"), QStringLiteral("Folder holding the files."),
                          QStringLiteral("FOLDER")});
        parser.addOption({QStringLiteral("dry-run"),
                          QStringLiteral("Validate and list the changes (the audit events "
                                         "an import records); write nothing.")});
        parser.addOption({QStringLiteral("initial-password-file"),
                          QStringLiteral("File whose first line is the password of every "
                                         "imported user. Without it each gets a generated "
                                         "password, listed once on standard output."),
                          QStringLiteral("FILE")});
    }
}

// Takes off one line feed and then one carriage return, so a file gives the same secret with
// either line ending. Anything else stays: a trailing blank is part of the secret. An empty file
// gives an empty string, not nullopt.
std::optional<QString> firstLine(QFile &file)
{
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Returns nullopt only when the file cannot be opened. The message is printed by then, so callers
// just return their exit code.
std::optional<QString> secretFromFile(const QString &path)
{
    QFile file;
    bool opened = false;
    if (path == QLatin1String("-"))
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        printLine(stderr, QStringLiteral("Cannot read %1.").arg(path));
        return std::nullopt;
    }
    return firstLine(file);
}

// Asks the terminal itself (not standard input) with echo off.
std::optional<QString> secretFromTerminal(const QString &prompt)
{
#ifdef Q_OS_UNIX
    // Opening /dev/tty reaches the controlling terminal even when standard input or output is
    // redirected, so a listing can go to a file while the password is still asked. A process
    // without a terminal, such as a scheduled job, gets nullopt here.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty) {
        printLine(stderr, QStringLiteral("No terminal to ask the password on: use --password-file."));
        return std::nullopt;
    }
    const int fd = fileno(tty);
    termios saved {};
    // saved holds real settings only when tcgetattr succeeded, so the same flag guards the restore
    // further down.
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only the echo bit is cleared; line editing stays as it was, so fgets still returns at
        // Enter. TCSAFLUSH also discards input typed before the change took effect.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.toUtf8().constData(), tty);
    // The flush shows the prompt before the wait, and C requires it between writing to and reading
    // from the same stream.
    std::fflush(tty);
    char buffer[512] = {};
    // The result is kept in a flag so that echo is restored and the terminal closed on both
    // outcomes before the function returns. End of input gives nullopt; a bare Enter gives an
    // empty string.
    const bool read = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    if (isTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    if (!read)
        return std::nullopt;
    QByteArray line(buffer);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
#else
    Q_UNUSED(prompt);
    printLine(stderr, QStringLiteral("Use --password-file."));
    return std::nullopt;
#endif
}

// Puts a command's result in the named file, or on standard output when path is empty, which is
// what an unset --output gives. On false the message is already printed, and the callers return
// StoreError.
bool writeOutput(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty()) {
        write(stdout, bytes);
        return true;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit. The three steps
    // short-circuit, so a failed open or an incomplete write never reaches commit, and an existing
    // file at path keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        printLine(stderr, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Fills each column but the last to its width plus two blanks. The last is left as it is, so short
// cells there add no trailing blanks.
QString padded(const QStringList &columns, const QList<int> &widths)
{
    QString out;
    for (int i = 0; i < columns.size(); ++i)
        out += i + 1 < columns.size() ? columns.at(i).leftJustified(widths.at(i) + 2)
                                      : columns.at(i);
    return out;
}

// Two passes: the first finds the widest cell of each column, the second lays the rows out. The
// header is an ordinary first row and counts for the widths. With the rows (name, active) and
// (ann, Yes) the widths are 4 and 6, so the second column starts after 6 characters in both lines.
QString table(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = qMax(widths.at(i), int(row.at(i).size()));
        }
    }
    QString out;
    for (const QStringList &row : rows)
        out += padded(row, widths) + QLatin1Char('\n');
    return out;
}

QString yesNo(bool value)
{
    return Catalog::text(value ? 40121 : 40122);
}

int listUsers(const TStoreContents &contents)
{
    QList<QStringList> rows{QStringList{"name", "real name", "profile", "active", "expires", "expiration"}};
    for (const TStoreContents::User &u : contents.users) {
        // The user named master, in exactly this spelling, is left out of the listing.
        if (u.name == QLatin1String("master"))
            continue;
        // profileById gives a null pointer when no profile has the id. Such a user is still
        // listed, with a catalog text in the profile column.
        const TStoreContents::Profile *p = contents.profileById(u.profileId);
        rows.append(QStringList{u.name, u.realName, p ? p->name : Catalog::text(40107), yesNo(u.active),
                     yesNo(u.expire), u.expiration.toString(Qt::ISODate)});
    }
    write(stdout, table(rows).toUtf8());
    return Success;
}

// Needs the open store besides the contents, because Administrators is asked for each profile
// whether it administers users.
int listProfiles(const TStoreContents &contents, odb::Store &store)
{
    QList<QStringList> rows{QStringList{"name", "interval", "must change", "unauthorized items", "administers"}};
    for (const TStoreContents::Profile &p : contents.profiles) {
        // Only the value 1 selects the first text. Any other number, and a value that does not
        // convert, which toInt gives as 0, shows the second.
        const int hide = p.hideDisable.toInt();
        rows.append(QStringList{p.name, p.interval.toString(), yesNo(p.mustChange),
                     hide == 1 ? Catalog::text(40119) : Catalog::text(40120),
                     yesNo(Administrators::IsAdministeringProfile(store, p.id))});
    }
    write(stdout, table(rows).toUtf8());
    return Success;
}

int rights(const QCommandLineParser &parser, const TAdminStore &store)
{
    if (!parser.isSet(QStringLiteral("user"))) {
        printLine(stderr, QStringLiteral("rights: missing --user."));
        return UsageError;
    }
    const QString format = parser.value(QStringLiteral("format")).isEmpty()
        ? QStringLiteral("text")
        : parser.value(QStringLiteral("format"));
    const QString output = parser.value(QStringLiteral("output"));
    if (format != QLatin1String("text") && format != QLatin1String("csv")
        && format != QLatin1String("pdf")) {
        printLine(stderr, QStringLiteral("rights: --format must be text, csv or pdf."));
        return UsageError;
    }
    // savePdf writes to a named file, so this format cannot fall back to standard output as the
    // others do.
    if (format == QLatin1String("pdf") && output.isEmpty()) {
        printLine(stderr, QStringLiteral("rights: a PDF needs --output FILE."));
        return UsageError;
    }
    std::unique_ptr<TRightsExplanation> explanation;
    // The try covers only the constructor, so an EOstrelError thrown for the given user becomes
    // InvalidInput. Errors from explainRegistry are not caught here and go up to Run.
    try {
        explanation = std::make_unique<TRightsExplanation>(store.databaseName(),
                                                           parser.value(QStringLiteral("user")));
    } catch (const EOstrelError &e) {
        printLine(stderr, e.message());
        return InvalidInput;
    }
    const QList<TItemRight> items = explanation->explainRegistry();
    if (format == QLatin1String("pdf")) {
        if (!RightsReport::savePdf(*explanation, items, output)) {
            printLine(stderr, QStringLiteral("Cannot write %1.").arg(output));
            return StoreError;
        }
        return Success;
    }
    QByteArray bytes;
    if (format == QLatin1String("text")) {
        bytes = RightsReport::text(*explanation, items).toUtf8();
    } else {
        // The column names are fixed, and differs_from_profile is 1 or 0 instead of a catalog
        // word, so a program can read that column whatever the language.
        bytes = Csv::guardedRecord({"item", "caption", "outcome", "reason", "differs_from_profile"});
        for (const TItemRight &item : items)
            bytes += Csv::guardedRecord({item.Name, item.Caption,
                                  TRightsExplanation::outcomeText(item.Outcome), item.Reason,
                                  explanation->differsFromProfile(item.Name)
                                      ? QStringLiteral("1")
                                      : QStringLiteral("0")});
    }
    return writeOutput(output, bytes) ? Success : StoreError;
}

// The whole store is read into memory before StoreExport writes, and a failure's text comes back
// through error.
int exportStore(const QCommandLineParser &parser, const TAdminStore &store)
{
    const QString to = parser.value(QStringLiteral("to"));
    if (to.isEmpty()) {
        printLine(stderr, QStringLiteral("export: missing --to FOLDER."));
        return UsageError;
    }
    QString error;
    if (!StoreExport::write(TStoreContents::read(store.databaseName()), to, &error)) {
        printLine(stderr, error);
        return StoreError;
    }
    return Success;
}

// The files are loaded and validated first, then the optional password is set, and only then does
// the function report problems, list a dry run or import. The usage, invalid-input and dry-run
// returns all come before ensureSecurityTables and apply, the two calls that change the store.
int importStore(const QCommandLineParser &parser, TAdminStore &store)
{
    const QString from = parser.value(QStringLiteral("from"));
    if (from.isEmpty()) {
        printLine(stderr, QStringLiteral("import: missing --from FOLDER."));
        return UsageError;
    }
    TStoreImport import(store.databaseName());
    const bool valid = import.load(from);
    bool passwordOk = true;
    if (parser.isSet(QStringLiteral("initial-password-file"))) {
        const std::optional<QString> password =
            secretFromFile(parser.value(QStringLiteral("initial-password-file")));
        if (!password)
            return UsageError;
        // Runs even when load has failed, so one attempt reports the problems of the files and of
        // the password together.
        passwordOk = import.setInitialPassword(*password);
    }
    if (!valid || !passwordOk) {
        for (const QString &problem : import.problems())
            printLine(stderr, problem);
        printLine(stderr, QStringLiteral("Nothing was imported."));
        return InvalidInput;
    }
    // Placed after validation, so changes are listed only for files that could be imported. Here
    // the list is the command's result and goes to standard output.
    if (parser.isSet(QStringLiteral("dry-run"))) {
        for (const QString &change : import.changes())
            printLine(stdout, change);
        printLine(stdout, QStringLiteral("Valid: %1. Nothing was written (dry run).")
                              .arg(import.summary()));
        return Success;
    }
    // Imported users are marked to change their password at the first
    // login, in a table an older store may lack.
    store.ensureSecurityTables();
    const QList<QPair<QString, QString>> passwords = import.apply();
    // In a real import the changes go to standard error, which leaves standard output to the
    // password listing alone. Redirecting it then gives a plain CSV file.
    for (const QString &change : import.changes())
        printLine(stderr, change);
    printLine(stderr, QStringLiteral("Imported: %1.").arg(import.summary()));
    if (!passwords.isEmpty()) {
        // Shown this once; the store keeps only the scrambled form.
        QByteArray listing = Csv::guardedRecord({"user", "password"});
        for (const auto &entry : passwords)
            listing += Csv::guardedRecord({entry.first, entry.second});
        write(stdout, listing);
    }
    return Success;
}

// The exact users row of name, as the login finds it.
bool userExists(const TAdminStore &store, const QString &name)
{
    // The name is bound as a parameter, not put into the SQL text, so a quote in it is just a
    // character. step tells whether there is a row; the selected 1 is never read.
    odb::Statement st(store.database()->store(),
                      QStringLiteral("SELECT 1 FROM Users WHERE USER_NAME = ?1"));
    st.bindAll({name});
    return st.step();
}

int unlock(const QCommandLineParser &parser, TAdminStore &store)
{
    const QString name = parser.positionalArguments().value(0);
    // This test comes before ensureSecurityTables, so a mistyped name adds no tables to an older
    // store.
    if (!userExists(store, name)) {
        printLine(stderr, Catalog::format(40221, name));
        return InvalidInput;
    }
    store.ensureSecurityTables();
    // The event names the administrator logged in for the command, the
    // account in its detail, and this workstation and operating-system
    // user, as the window's unlock does.
    const bool wasLocked = AccountUnlock::UnlockAndRecord(store.database()->store(), name);
    printLine(stdout, Catalog::format(wasLocked ? 40177 : 40178, name));
    return Success;
}

// Three outcomes: a null QDate when the option was not given, nullopt for a value that is not a
// day, and otherwise the valid day. Callers must test the optional first and isValid after it. The
// 30th of February is refused, since QDate has no such day.
std::optional<QDate> dayOption(const QCommandLineParser &parser, const QString &option)
{
    if (!parser.isSet(option))
        return QDate();
    const QDate day = QDate::fromString(parser.value(option), Qt::ISODate);
    if (!day.isValid()) {
        printLine(stderr, QStringLiteral("events: --%1 must be a day as yyyy-MM-dd, not \"%2\".")
                              .arg(option, parser.value(option)));
        return std::nullopt;
    }
    return day;
}

// True for a character that moves the text or reorders it on a terminal
// instead of showing: C0 and C1 controls, line and paragraph separators,
// and the marks and overrides of bidirectional text.
bool isControl(QChar c)
{
    // The category test covers the C0 and C1 ranges and U+007F. The characters listed by code are
    // separators and format marks, which belong to other categories.
    const ushort u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || u == 0x061C
        || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// A field of the events listing on one line, whatever a name or a detail
// holds: a name typed with a line break must not read as an event of its
// own. Controls become backslash escapes, and a backslash is doubled so
// that the escapes cannot be typed either.
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // The short forms are tried first, since isControl would match those characters too. The
        // rest get four hexadecimal digits filled with zeros: Escape, code 27, becomes a backslash
        // and u001b. A character stored as two surrogates matches no branch and passes through
        // unchanged.
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QStringList escaped(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields)
        out << escaped(field);
    return out;
}

int events(const QCommandLineParser &parser, const TAdminStore &store)
{
    AuditTrail::Filter filter;
    filter.account = parser.value(QStringLiteral("user"));
    filter.kind = parser.value(QStringLiteral("kind"));
    // An empty kind means no filter. Any other value must be a known code, so a misspelt one is
    // reported instead of giving a listing that looks like an empty trail.
    if (!filter.kind.isEmpty() && !AuditTrail::kindCodes().contains(filter.kind)) {
        printLine(stderr, QStringLiteral("events: --kind must be one of %1.")
                              .arg(AuditTrail::kindCodes().join(QStringLiteral(", "))));
        return UsageError;
    }
    // Both days are read before either is tested, so two bad values give two messages.
    const std::optional<QDate> from = dayOption(parser, QStringLiteral("from"));
    const std::optional<QDate> to = dayOption(parser, QStringLiteral("to"));
    if (!from || !to)
        return UsageError;
    // Compared only when both were given, since a null day leaves that end open. Equal days pass:
    // the same day in --from and --to asks for that one day.
    if (from->isValid() && to->isValid() && *from > *to) {
        printLine(stderr, QStringLiteral("events: --from is after --to."));
        return UsageError;
    }
    filter.from = *from;
    filter.to = *to;
    const QString format = parser.value(QStringLiteral("format")).isEmpty()
        ? QStringLiteral("text")
        : parser.value(QStringLiteral("format"));
    if (format != QLatin1String("text") && format != QLatin1String("csv")) {
        printLine(stderr, QStringLiteral("events: --format must be text or csv."));
        return UsageError;
    }
    // A store made before the audit trail has no event yet; reading it
    // does not change it.
    odb::Store &s = store.database()->store();
    const QList<AuditTrail::Event> found = s.hasTable(SecurityTables::eventsTable())
        ? AuditTrail::Read(s, filter)
        : QList<AuditTrail::Event>();
    QByteArray bytes;
    if (format == QLatin1String("csv")) {
        // The events go to AuditCsv as they are; the backslash escapes belong to the text table
        // only.
        bytes = AuditCsv::text(found, QStringLiteral("\r\n")).toUtf8();
    } else {
        QList<QStringList> rows{
            QStringList{"time (UTC)", "workstation", "os user", "user", "kind", "detail"}};
        for (const AuditTrail::Event &e : found)
            rows.append(escaped({SecurityClock::toText(e.time), e.workstation, e.osUser,
                                 UnknownName::display(e.userName), e.kind, e.detail}));
        bytes = table(rows).toUtf8();
    }
    return writeOutput(parser.value(QStringLiteral("output")), bytes) ? Success : StoreError;
}

// Collects the problems of the file, the rights and the site policy before printing, so one run
// shows them together. The exit code depends on problems alone: no problem and two notes print two
// note lines, then ok, and return Success.
int check(const TAdminStore &store)
{
    QStringList problems = StoreCheck::checkFile(store.databaseName());
    problems += StoreCheck::checkRights(TStoreContents::read(store.databaseName()));
    QStringList notes;
    problems += StoreCheck::checkSitePolicy(store.database()->store(), &notes);
    for (const QString &problem : problems)
        printLine(stdout, problem);
    // A missing setting is no fault (a store made before it, or one whose
    // site never chose): it is told, and its default applies.
    for (const QString &note : notes)
        printLine(stdout, QStringLiteral("note: ") + note);
    if (!problems.isEmpty())
        return CheckFailed;
    printLine(stdout, QStringLiteral("ok"));
    return Success;
}

// The pointer leads into the static table, so it stays valid; nullptr means an unknown command.
// The comparison is exact: neither a prefix nor other letter case matches.
const Command *findCommand(const QString &name)
{
    for (const Command &c : Commands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

// Offers the two secret sources to code outside the unnamed namespace. An empty file name means
// the terminal, anything else a file or "-". nullopt means no secret was obtained, while an empty
// string is a secret that was given empty.
std::optional<QString> ReadSecret(const QString &file, const QString &prompt)
{
    return file.isEmpty() ? secretFromTerminal(prompt) : secretFromFile(file);
}

// The order goes from cheap to costly: command name, options, argument count, language and folder
// are settled before a password is asked for, and the store is opened only with one in hand.
// arguments is the full list, with the program name first.
int Run(const QStringList &arguments)
{
    // value gives an empty string when no command was typed. That case prints the same help as
    // --help, but to standard error and with UsageError, so a script notices it.
    const QString name = arguments.value(1);
    if (name.isEmpty() || name == QLatin1String("--help") || name == QLatin1String("-h")
        || name == QLatin1String("help")) {
        write(name.isEmpty() ? stderr : stdout, generalHelp().toUtf8());
        return name.isEmpty() ? UsageError : Success;
    }
    if (name == QLatin1String("--version")) {
        printLine(stdout, QStringLiteral("ostreladmin %1").arg(QCoreApplication::applicationVersion()));
        return Success;
    }
    const Command *command = findCommand(name);
    if (!command) {
        printLine(stderr, QStringLiteral("Unknown command \"%1\".").arg(name));
        write(stderr, generalHelp().toUtf8());
        return UsageError;
    }

    // Looks at the raw arguments before the parser does, so its message comes ahead of any parser
    // error. An empty result means there is nothing to refuse.
    const QString secret = ToolLogin::secretOnCommandLine(arguments.mid(2));
    if (!secret.isEmpty()) {
        printLine(stderr, secret);
        return UsageError;
    }
    QCommandLineParser parser;
    addCommonOptions(parser, *command);
    addCommandOptions(parser, name);
    QStringList rest = arguments.mid(2);
    // parse skips the first element as the program name. Joining program and command there keeps
    // the command word out of the positional arguments: "ostreladmin unlock ann" leaves ann as the
    // only one.
    rest.prepend(arguments.value(0) + QLatin1Char(' ') + name);
    // Unlike process, parse returns on an error instead of ending the program, so the exit code
    // stays Run's own.
    if (!parser.parse(rest)) {
        printLine(stderr, parser.errorText());
        return UsageError;
    }
    // Answered before the argument count and --dir are checked, so "unlock --help" works with
    // nothing else given.
    if (parser.isSet(QStringLiteral("help"))) {
        write(stdout, parser.helpText().toUtf8());
        return Success;
    }
    int positionals = name == QLatin1String("unlock") || name == QLatin1String("policy") ? 1
                    : name == QLatin1String("mfa") || name == QLatin1String("profile-admin") ? 2
                                                                                     : 0;
    // For directory the expected number follows what was given, held between 1 and 3. No argument
    // gives 1 and so the missing-action message; two give 2 and pass; four give 3, and the fourth
    // is reported as unexpected. Whether the count suits the action is not checked here.
    if (name == QLatin1String("directory")) // ACTION and its own arguments (test NAME, link USER NAME)
        positionals = int(qBound(qsizetype(1), qsizetype(parser.positionalArguments().size()), qsizetype(3)));
    // end-session takes an optional ID and checks its arguments itself.
    if (name != QLatin1String("end-session") && parser.positionalArguments().size() > positionals) {
        printLine(stderr, QStringLiteral("Unexpected argument: %1")
                              .arg(parser.positionalArguments().at(positionals)));
        return UsageError;
    }
    // end-session keeps 0 as its number, so it can never have too few here.
    if (parser.positionalArguments().size() < positionals) {
        printLine(stderr, name == QLatin1String("policy") || name == QLatin1String("directory")
                              ? QStringLiteral("%1: missing the action.").arg(name)
                              : QStringLiteral("%1: missing %2.")
                                    .arg(name, name == QLatin1String("mfa") ? QStringLiteral("ACTION or USER")
                                               : name == QLatin1String("profile-admin") ? QStringLiteral("PROFILE or STATE")
                                                                                        : QStringLiteral("USER")));
        return UsageError;
    }
    // Set before login and dispatch, so the catalog texts they print are already in the chosen
    // language.
    if (parser.isSet(QStringLiteral("language"))
        && !Catalog::setLanguage(parser.value(QStringLiteral("language")))) {
        printLine(stderr, QStringLiteral("Unknown language \"%1\".")
                              .arg(parser.value(QStringLiteral("language"))));
        return UsageError;
    }
    if (!parser.isSet(QStringLiteral("dir"))) {
        printLine(stderr, QStringLiteral("Missing --dir DIR."));
        return UsageError;
    }
    const std::optional<QString> password = parser.isSet(QStringLiteral("password-file"))
        ? secretFromFile(parser.value(QStringLiteral("password-file")))
        : secretFromTerminal(QStringLiteral("Table password: "));
    if (!password)
        return UsageError;

    try {
        // store lives until the try block is left, by return or by exception. Its destructor has
        // therefore taken the password out of the session before the catch below prints anything.
        TAdminStore store(parser.value(QStringLiteral("dir")), *password);
        // Every command below reads or changes security data: it acts for
        // a logged-in administrator, whom its events name.
        if (const int refused = ToolLogin::LogIn(parser, store))
            return refused;
        if (name == QLatin1String("users"))
            return listUsers(TStoreContents::read(store.databaseName()));
        if (name == QLatin1String("profiles"))
            return listProfiles(TStoreContents::read(store.databaseName()), store.database()->store());
        if (name == QLatin1String("rights"))
            return rights(parser, store);
        if (name == QLatin1String("export"))
            return exportStore(parser, store);
        if (name == QLatin1String("import"))
            return importStore(parser, store);
        if (name == QLatin1String("unlock"))
            return unlock(parser, store);
        if (name == QLatin1String("events"))
            return events(parser, store);
        if (name == QLatin1String("mfa"))
            return MfaCommand::Run(parser.positionalArguments(), store);
        if (name == QLatin1String("policy"))
            return PolicyCommand::run(parser, store);
        if (name == QLatin1String("directory"))
            return DirectoryCommand::run(parser, store);
        if (name == QLatin1String("sessions"))
            return SessionsCommand::list(parser, store);
        if (name == QLatin1String("end-session"))
            return SessionsCommand::end(parser, store);
        if (name == QLatin1String("session-settings"))
            return SessionsCommand::settings(parser, store);
        if (name == QLatin1String("site-policy"))
            return SitePolicyCommand::run(parser, store);
        if (name == QLatin1String("profile-admin"))
            return ProfileAdminCommand::Run(parser.positionalArguments(), store);
        // check needs no test of its own: findCommand has refused unknown names, and every other
        // name in the table has returned above.
        return check(store);
    } catch (const Exception &e) {
        // Engine and scrambler messages name the folder, never the password.
        printLine(stderr, e.message());
        return StoreError;
    }
}

} // namespace AdminCommandLine
