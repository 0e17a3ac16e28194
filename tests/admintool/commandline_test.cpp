/*
 * Runs the built administration program as a child process and judges it by what a script would
 * see: exit code, standard output and standard error. Tests prepare a store through the fixture,
 * start the program through the two helpers of the class, and, where the effect matters, open the
 * store again with a new TAdminStore to read what the runs left behind. The expected codes are 0
 * for success, 1 for a usage error, 2 for a store that cannot be opened, 3 for a request the data
 * refuses and 4 for a check that finds damage. The order of runs counts: each logged-in run adds a
 * login event to the trail, and several cases depend on what the case before them changed.
 */
#include "admintoolfixture.h"

#include "admintool/csv.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/auditcsv.h"
#include "store/audittrail.h"
#include "store/forcedpasswordchange.h"
#include "store/recoverycodes.h"
#include "store/secondfactor.h"
#include "store/secondfactorpolicy.h"
#include "store/totp.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// What one run of the program left. An exit code of -1 means that it did not end normally, so a
// crash can never pass for one of the codes from 0 to 4 that the tests expect.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program, run as a script would run it: no display, no
// platform setting.
class AdminCommandLineTest : public AdminToolFixture
{
protected:
    // Starts the program, hands it the whole input at once and waits for it to end before reading
    // either stream. The output is decoded as UTF-8 without any change to line ends, so tests can
    // tell a CRLF from a bare line feed.
    Result ostreladmin(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        QProcess process;
        // A copy of the test's own environment with a few variables taken out, not an empty one,
        // so that settings such as the library path still reach the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // As from cron or a service: no session's runtime directory.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OSTRELADMIN_BINARY), arguments);
        process.write(input);
        // Closing the channel gives the program an end of file. Without it, a run that reads its
        // input to the end would wait until the timeout.
        process.closeWriteChannel();
        // Two minutes at most. This is EXPECT and not ASSERT because a fatal assertion can only be
        // used in a function returning void; after a timeout the helper goes on and returns
        // whatever it has.
        EXPECT_TRUE(process.waitForFinished(120000));
        Result r;
        // QProcess::exitCode means something only after a normal exit, so the exit status is asked
        // first.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
    // The command with the store, the password file and the login.
    Result run(const QString &command, const QStringList &more = {})
    {
        // The extra arguments stand between the store options and the login arguments, so a
        // positional one such as a user name is parsed with options on both sides of it.
        return ostreladmin(QStringList{command, QStringLiteral("--dir"), store->dir(),
                                       QStringLiteral("--password-file"), passwordFile()}
                           + more + loginArguments());
    }
    // Writes the table password as a file for the option to name. The line feed at the end is
    // deliberate: the program has to leave it out of the password, as it would for a file saved by
    // an editor.
    QString passwordFile()
    {
        return writeFile(work.path(), QStringLiteral("pw"), store->tablePassword().toUtf8() + "\n");
    }
};

TEST_F(AdminCommandLineTest, HelpAndUsageErrors)
{
    const Result help = ostreladmin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Exit codes")));
    // Regression: Qt's notice about the missing runtime directory ended
    // every run's output.
    EXPECT_TRUE(help.err.isEmpty()) << qPrintable(help.err);
    // Help for a single command needs neither a store nor a login, and has to name both password
    // options whichever command it is for.
    for (const char *command :
         {"users", "profiles", "rights", "export", "import", "unlock", "events", "check", "mfa"}) {
        const Result r = ostreladmin({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(r.out.contains(QStringLiteral("--password-file"))) << command;
        EXPECT_TRUE(r.out.contains(QStringLiteral("--admin-password-file"))) << command;
    }
    // Each row is a command line that must end as a usage error. The rows for rights give a valid
    // store and login, so that the one thing missing is what the row is about.
    struct Case {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{}, 1},
        {{"frobnicate"}, 1},
        {{"users"}, 1}, // no --dir
        {{"users", "--dir", "x", "--password", "secret"}, 1},
        {QStringList{"rights", "--dir", store->dir(), "--password-file", passwordFile()} + loginArguments(),
         1}, // no --user
        {QStringList{"rights", "--dir", store->dir(), "--password-file", passwordFile(), "--user", "master",
                     "--format", "pdf"}
             + loginArguments(),
         1}, // a PDF needs --output
    };
    for (const Case &c : cases) {
        const Result r = ostreladmin(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(c.arguments.join(' '));
        // The row with --password puts a password on the command line. The option is refused, and
        // the message must not repeat its value, since standard error often ends up in a log.
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret"))) << qPrintable(r.err);
    }
}

TEST_F(AdminCommandLineTest, WrongPasswordOrFolderIsAStoreError)
{
    // The login arguments are left out in both runs, and the expected code is still 2 and not the
    // 1 of a usage error: failing to open the store is what gets reported.
    const QString wrong = writeFile(work.path(), QStringLiteral("wrong"), "nope\n");
    const Result r = ostreladmin({QStringLiteral("users"), QStringLiteral("--dir"), store->dir(),
                                  QStringLiteral("--password-file"), wrong});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
    // The message may say that the password was wrong but must not quote it.
    EXPECT_FALSE(r.err.contains(QStringLiteral("nope")));
    const Result missing = ostreladmin({QStringLiteral("users"), QStringLiteral("--dir"),
                                        work.filePath(QStringLiteral("none")),
                                        QStringLiteral("--password-file"), passwordFile()});
    EXPECT_EQ(missing.exitCode, 2);
}

TEST_F(AdminCommandLineTest, ListsReportsExportsImportsAndChecks)
{
    buildSoundStore();
    admin.reset(); // the program opens the store itself

    const Result users = run(QStringLiteral("users"));
    EXPECT_EQ(users.exitCode, 0) << qPrintable(users.err);
    EXPECT_TRUE(users.out.contains(QStringLiteral("ana"))) << qPrintable(users.out);
    // The list leaves out master, the account the tool itself logs in with here.
    EXPECT_FALSE(users.out.contains(QStringLiteral("master")));
    const Result profiles = run(QStringLiteral("profiles"));
    EXPECT_EQ(profiles.exitCode, 0);
    EXPECT_TRUE(profiles.out.contains(QStringLiteral("Caixa")));

    // The password may also come from standard input.
    const Result piped = ostreladmin(QStringList{QStringLiteral("rights"), QStringLiteral("--dir"),
                                      store->dir(), QStringLiteral("--password-file"),
                                      QStringLiteral("-"), QStringLiteral("--user"),
                                      QStringLiteral("ana"), QStringLiteral("--format"),
                                      QStringLiteral("csv")}
                                         + loginArguments(),
                                     store->tablePassword().toUtf8() + "\n");
    EXPECT_EQ(piped.exitCode, 0) << qPrintable(piped.err);
    EXPECT_TRUE(piped.out.startsWith(QStringLiteral("item,caption,outcome,reason,differs_from_profile\r\n")))
        << qPrintable(piped.out);
    // The title row and one row for each of four items, each ended by CRLF, the last one included.
    EXPECT_EQ(piped.out.count(QStringLiteral("\r\n")), 5);

    const Result text = run(QStringLiteral("rights"), {"--user", "ana", "--language", "en"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("Effective rights of ana"))) << qPrintable(text.out);

    const QString pdf = work.filePath(QStringLiteral("ana.pdf"));
    const Result report = run(QStringLiteral("rights"), {"--user", "ana", "--format", "pdf", "--output", pdf});
    EXPECT_EQ(report.exitCode, 0) << qPrintable(report.err);
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, which is enough to tell it from a text report
    // written under a .pdf name.
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");

    EXPECT_EQ(run(QStringLiteral("rights"), {"--user", "nobody"}).exitCode, 3);

    const QString out = work.filePath(QStringLiteral("export"));
    EXPECT_EQ(run(QStringLiteral("export"), {"--to", out}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(QDir(out).filePath(QStringLiteral("rights.csv"))));
    EXPECT_EQ(run(QStringLiteral("check")).exitCode, 0);

    // Into a fresh store: a dry run writes nothing, the import lists the
    // generated passwords once, and the result checks sound.
    openStore();
    admin.reset();
    const Result dry = run(QStringLiteral("import"), {"--from", out, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << qPrintable(dry.err);
    EXPECT_EQ(run(QStringLiteral("users")).out.count(QLatin1Char('\n')), 1); // header only
    const Result imported = run(QStringLiteral("import"), {"--from", out});
    EXPECT_EQ(imported.exitCode, 0) << qPrintable(imported.err);
    EXPECT_TRUE(imported.out.startsWith(QStringLiteral("user,password\r\n")));
    // The titles and one generated password for each of the three imported users: ana, bia and
    // caio.
    EXPECT_EQ(imported.out.count(QStringLiteral("\r\n")), 4);
    // The dry run listed the changes the import recorded, in its order.
    QStringList listed = dry.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_TRUE(listed.takeLast().startsWith(QStringLiteral("Valid: "))) << qPrintable(dry.out);
    EXPECT_TRUE(listed.contains(QStringLiteral("user_created ana"))) << qPrintable(listed.join('\n'));
    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    QStringList recorded;
    // Read gives the newest event first, so prepending restores the order in which the import
    // worked. The tool's own logins are skipped because a dry run does not list them.
    for (const AuditTrail::Event &e : AuditTrail::Read(admin->database()->store(), {})) {
        if (!isToolLogin(e))
            recorded.prepend(e.kind + QLatin1Char(' ') + e.detail);
    }
    admin.reset();
    EXPECT_EQ(recorded.join('\n'), listed.join('\n'));
    EXPECT_EQ(run(QStringLiteral("check")).exitCode, 0);
    const Result again = run(QStringLiteral("import"), {"--from", out});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_TRUE(again.err.contains(QStringLiteral("users.csv:2: duplicate user name \"ana\"")))
        << qPrintable(again.err);

    // Takes one item out of Progs behind the program's back while rows that refer to it stay. The
    // check has to report those rows and end with 4, so a script can tell damage from a store that
    // did not open.
    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    odb::Query q;
    q.setDatabaseName(db());
    q.setSql({QStringLiteral("Delete From Progs Where MENU_NAME='actNew'")});
    q.execSql();
    admin.reset();
    const Result damaged = run(QStringLiteral("check"));
    EXPECT_EQ(damaged.exitCode, 4);
    EXPECT_TRUE(damaged.out.contains(QStringLiteral("row for missing item"))) << qPrintable(damaged.out);
}

// rights --format csv writes a caption a spreadsheet would run with the
// apostrophe the exports use.
TEST_F(AdminCommandLineTest, RightsCsvWritesFormulaCaptionsHarmless)
{
    const int profile = addProfile(QStringLiteral("Caixa"), 1);
    const int ana = addUser(QStringLiteral("ana"), profile);
    const int menu = addItem(QStringLiteral("mnuSum"));
    {
        // The inner block ends the life of the table object before admin.reset() closes the store
        // it belongs to.
        auto progs = table("progs.DB");
        ASSERT_TRUE(progs->findKey({QStringLiteral("mnuSum")}));
        progs->edit();
        set(*progs, "MENU_CAPTION", QStringLiteral("=1+2"));
        progs->post();
    }
    // The right is given both to the user and to the profile. The first argument says which of the
    // two the id belongs to: true for the user, false for the profile.
    addRight(true, ana, menu, true);
    addRight(false, profile, menu, true);
    admin.reset();

    const Result r = run(QStringLiteral("rights"), {"--user", "ana", "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QList<Csv::Record> records;
    QString error;
    int errorLine = 0;
    ASSERT_TRUE(Csv::parse(r.out.toUtf8(), &records, &error, &errorLine)) << qPrintable(error);
    // The titles and the only item of this store.
    ASSERT_EQ(records.size(), 2) << qPrintable(r.out);
    EXPECT_EQ(records.at(1).fields.value(0), QStringLiteral("mnuSum"));
    // The caption =1+2 comes back with an apostrophe in front, so a spreadsheet shows it as text
    // and does not calculate 3. It is read through the CSV parser so that quoting cannot hide a
    // difference.
    EXPECT_EQ(records.at(1).fields.value(1), QStringLiteral("'=1+2"));
}

// unlock: a locked user is unlocked once, with its event naming this
// workstation and operating-system user; a user not locked is left alone
// with exit code 0; an unknown one is exit code 3; the name is required.
TEST_F(AdminCommandLineTest, UnlockLiftsALockAndRecordsItOnce)
{
    buildSoundStore();
    odb::Store &s = admin->database()->store();
    const LockoutPolicy policy;
    // Exactly as many failures as the default policy needs for a lock. The ASSERT after the loop
    // makes sure there is a lock to lift, since otherwise the first case would prove nothing.
    for (int i = 0; i < policy.threshold; ++i)
        AccountState::RecordFailure(s, QStringLiteral("ana"), policy, false);
    ASSERT_TRUE(AccountState::IsLocked(s, QStringLiteral("ana")));
    admin.reset();

    // The cases run in this order on one store: the first lifts the lock, so the second finds ana
    // not locked and gets the other message. The name Ana is unknown because names are compared
    // with their case.
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString out;
    } cases[] = {
        {"locked", {"ana"}, 0, Catalog::format(40177, QStringLiteral("ana")) + '\n'},
        {"not locked any more", {"ana"}, 0, Catalog::format(40178, QStringLiteral("ana")) + '\n'},
        {"never locked", {"bia"}, 0, Catalog::format(40178, QStringLiteral("bia")) + '\n'},
        {"unknown user", {"Ana"}, 3, QString()},
        {"no user", {}, 1, QString()},
        {"two users", {"ana", "bia"}, 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(QStringLiteral("unlock"), c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.err);
        EXPECT_EQ(r.out, c.out);
        if (c.exitCode == 3) {
            // Only the end of the error text is compared, so the program may put something before
            // the message.
            EXPECT_TRUE(r.err.endsWith(Catalog::format(40221, QStringLiteral("Ana")) + '\n'))
                << qPrintable(r.err);
        }
    }

    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    odb::Store &after = admin->database()->store();
    EXPECT_FALSE(AccountState::IsLocked(after, QStringLiteral("ana")));
    // Six runs, but one event: the run that lifted the lock. Unlocking an account that is not
    // locked, or failing, must leave no such event in the trail.
    AuditTrail::Filter unlocks;
    unlocks.kind = AuditTrail::kindCode(AuditTrail::Kind::AccountUnlocked);
    const auto events = AuditTrail::Read(after, unlocks);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().detail, QStringLiteral("ana"));
    EXPECT_EQ(events.first().userName, QStringLiteral("master")); // who logged in for it
    // The trail cuts these values to the width of their columns, so the expected values are cut
    // the same way. A long host name would otherwise fail the test.
    EXPECT_EQ(events.first().workstation, AuditTrail::workstation().left(SecurityTables::WorkstationSize));
    EXPECT_EQ(events.first().osUser, AuditTrail::osUser().left(SecurityTables::OsUserSize));
}

// events: newest first, filtered as the audit page filters (exact user,
// kind code, first and last day in UTC), as text or as the page's CSV.
TEST_F(AdminCommandLineTest, EventsListTheTrailNewestFirstWithThePagesFilters)
{
    odb::Store &s = admin->database()->store();
    // One second before midnight UTC, so the filter for a last day must take in the whole day. A
    // filter that stopped at the start of the day would lose the event of May 10.
    QDateTime now(QDate(2026, 5, 10), QTime(23, 59, 59), Qt::UTC);
    // The lambda holds a reference to now, so moving the date in the loop below moves the clock
    // that Record reads.
    SecurityClock::setSource([&now] { return now; });
    using K = AuditTrail::Kind;
    const struct {
        int day;
        K kind;
        const char *user;
        const char *detail;
    } recorded[] = {
        {10, K::LoginSucceeded, "ana", ""},
        {11, K::LoginFailed, "ana", "wrong password"},
        {11, K::LoginFailed, "=cmd|x", "unknown name"},
        {12, K::AccountUnlocked, "master", "ana"},
        {13, K::LoginSucceeded, "bia", ""},
    };
    for (const auto &e : recorded) {
        now.setDate(QDate(2026, 5, e.day));
        AuditTrail::Record(s, e.kind, QLatin1String(e.detail), QLatin1String(e.user));
    }
    // Drops the lambda before now goes out of scope. The program is a separate process and never
    // sees this clock: its logins carry the real date, and whether they fall within a date filter
    // depends on the day of the run.
    SecurityClock::setSource({});
    admin.reset();

    // Each row gives the same filter twice, as arguments for the program and as a Filter for the
    // direct read. In the Filter the second field is the kind, then come the first day, the last
    // day and the user.
    struct Case {
        const char *name;
        QStringList arguments;
        QString users; // the USER_NAME of each event listed, in order
        AuditTrail::Filter filter;
    } cases[] = {
        {"everything", {}, "bia master =cmd|x ana ana", {}},
        // Its own events and the unlock of its account by master.
        {"one user", {"--user", "ana"}, "master ana ana", {{}, {}, {}, {}, "ana"}},
        {"one kind", {"--kind", "login_failed"}, "=cmd|x ana", {{}, "login_failed", {}, {}, {}}},
        {"from a day", {"--from", "2026-05-12"}, "bia master", {{}, {}, QDate(2026, 5, 12), {}, {}}},
        {"up to a day, its last second included", {"--to", "2026-05-10"}, "ana",
         {{}, {}, {}, QDate(2026, 5, 10), {}}},
        {"all filters", {"--user", "ana", "--kind", "login_failed", "--from", "2026-05-11", "--to", "2026-05-11"},
         "ana", {{}, "login_failed", QDate(2026, 5, 11), QDate(2026, 5, 11), "ana"}},
        {"nothing matches", {"--user", "nobody"}, "", {{}, {}, {}, {}, "nobody"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result csv = run(QStringLiteral("events"), c.arguments + QStringList{"--format", "csv"});
        ASSERT_EQ(csv.exitCode, 0) << qPrintable(csv.err);
        QList<Csv::Record> records;
        QString error;
        int errorLine = 0;
        ASSERT_TRUE(Csv::parse(csv.out.toUtf8(), &records, &error, &errorLine)) << qPrintable(error);
        ASSERT_FALSE(records.isEmpty());
        QStringList users;
        int toolLogins = 0; // every run of the tool records its login, newest of all
        // The first record holds the titles. Of the fields used here, 3 is the user, 4 the kind
        // code and 5 the detail; the tool's logins are told by kind and detail together and
        // counted apart, because their number grows with each run.
        for (const Csv::Record &r : records.mid(1)) {
            if (r.fields.value(4) == QLatin1String("login_ok") && r.fields.value(5) == QLatin1String("ostreladmin"))
                ++toolLogins;
            else
                users << r.fields.value(3);
        }
        // A name that reads as a formula is exported harmless.
        EXPECT_EQ(users.join(' '), QString(c.users).replace(QStringLiteral("=cmd"), QStringLiteral("'=cmd")));

        // The page's export of the same filter, with RFC 4180 line ends.
        admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
        // Opening the store directly adds no event, so this read sees the same trail as the run
        // just before it and the texts can be compared whole.
        EXPECT_EQ(csv.out, AuditCsv::text(AuditTrail::Read(admin->database()->store(), c.filter),
                                          QStringLiteral("\r\n")));
        admin.reset();

        const Result text = run(QStringLiteral("events"), c.arguments);
        ASSERT_EQ(text.exitCode, 0) << qPrintable(text.err);
        // For everything in the first case: five events, the titles, the login of the CSV run and
        // the login of this run make 8 lines. For the user ana no login of the tool matches, so it
        // is three events and the titles, 4 lines.
        EXPECT_EQ(text.out.count('\n'), users.size() + 1 + toolLogins + (toolLogins > 0 ? 1 : 0)); // and this run's login
        EXPECT_TRUE(text.out.startsWith(QStringLiteral("time (UTC)")));
    }
    // One row in full, held between two line ends so that nothing else can be on it. The second
    // and third columns depend on the machine, and the third may be empty.
    const Result text = run(QStringLiteral("events"), {"--kind", "account_unlocked"});
    EXPECT_TRUE(text.out.contains(QRegularExpression(
        QStringLiteral("\n2026-05-12 23:59:59 +\\S+ +\\S* +master +account_unlocked +ana\n"))))
        << qPrintable(text.out);

    const QString file = work.filePath(QStringLiteral("events.csv"));
    EXPECT_EQ(run(QStringLiteral("events"), {"--format", "csv", "--output", file}).exitCode, 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QList<Csv::Record> records;
    QString error;
    int errorLine = 0;
    ASSERT_TRUE(Csv::parse(written.readAll(), &records, &error, &errorLine)) << qPrintable(error);
    // Every earlier run in this test has left a login as well, so the logins are counted in the
    // file instead of being assumed. The title row does not match and stays in the remaining six.
    const auto toolLogins = std::count_if(records.begin(), records.end(), [](const Csv::Record &r) {
        return r.fields.value(4) == QLatin1String("login_ok") && r.fields.value(5) == QLatin1String("ostreladmin");
    });
    EXPECT_EQ(records.size() - toolLogins, 6); // the titles and the five events

    // An unknown kind code, a month 13, a date in another order, a range that ends before it
    // starts, a format events does not offer, and a stray argument. Nothing may reach standard
    // output, or a script could take it for a result.
    for (const QStringList &bad : {QStringList{"--kind", "login"}, {"--from", "2026-13-01"},
                                   {"--to", "10/05/2026"}, {"--from", "2026-05-12", "--to", "2026-05-11"},
                                   {"--format", "pdf"}, {"extra"}}) {
        const Result r = run(QStringLiteral("events"), bad);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(bad.join(' '));
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// --user lists the events done to the account as well as those it did:
// the subject is the event's user at a login, the detail when an
// administrator acts on an account, the owner of a user's rights.
TEST_F(AdminCommandLineTest, EventsOfAUserIncludeThoseDoneToItsAccount)
{
    odb::Store &s = admin->database()->store();
    using K = AuditTrail::Kind;
    // The rows not listed are near misses: a longer name that starts with ana, the name in another
    // case, a profile called ana, and a detail where ana stands behind another user's name. Seven
    // of the thirteen rows are listed.
    const struct {
        K kind;
        const char *user;
        const char *detail;
        bool listed; // under --user ana
    } recorded[] = {
        {K::LoginFailed, "ana", "wrong password", true},
        {K::AccountLocked, "ana", "5 failures", true},
        {K::AccountUnlocked, "master", "ana", true},
        {K::AccountUnlocked, "master", "anabela", false},
        {K::UserCreated, "master", "ana", true},
        {K::UserChanged, "master", "Ana", false},
        {K::RightsApplied, "master", "user ana: 2 changed", true},
        {K::RightsApplied, "master", "profile ana: 1 changed", false},
        {K::RightsApplied, "master", "user x: ana: 1 changed", false},
        {K::RegistryChanged, "ana", "1 added, 0 removed", true},
        {K::ProfileCreated, "master", "ana", false},
        {K::UserDeleted, "bia", "ana", true},
        {K::LoginSucceeded, "bia", "", false},
    };
    QStringList expected;
    for (const auto &e : recorded) {
        AuditTrail::Record(s, e.kind, QLatin1String(e.detail), QLatin1String(e.user));
        // Prepending turns the order of recording into the newest-first order of the listing.
        if (e.listed)
            expected.prepend(AuditTrail::kindCode(e.kind) + QLatin1Char('|') + QLatin1String(e.detail));
    }
    admin.reset();

    const Result csv = run(QStringLiteral("events"), {"--user", "ana", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << qPrintable(csv.err);
    QList<Csv::Record> records;
    QString error;
    int errorLine = 0;
    ASSERT_TRUE(Csv::parse(csv.out.toUtf8(), &records, &error, &errorLine)) << qPrintable(error);
    QStringList listed;
    for (const Csv::Record &r : records.mid(1))
        listed << r.fields.value(4) + QLatin1Char('|') + r.fields.value(5);
    // The whole list is compared without skipping the tool's logins: those belong to master, so
    // one showing up here would mean that the filter lets too much through.
    EXPECT_EQ(listed.join('\n'), expected.join('\n'));
}

// A name or a detail holding line breaks, escape sequences or text
// direction marks stays on its event's one line in the text listing.
TEST_F(AdminCommandLineTest, EventsTextCannotBeForgedByControlCharacters)
{
    odb::Store &s = admin->database()->store();
    const QString forged = QStringLiteral("x\n2026-05-12 00:00 master login_failed");
    // The name has 38 characters and must fit its column whole. If it were cut when recorded, the
    // comparisons below would fail for a reason that has nothing to do with escaping.
    ASSERT_LE(forged.size(), SecurityTables::EventUserSize);
    // The detail mixes a carriage return, a tab, an escape sequence, a right-to-left override, a
    // line separator and a C1 control. It ends in a real backslash followed by n, which must not
    // look like an escaped line break.
    AuditTrail::Record(s, AuditTrail::Kind::LoginFailed,
                       QStringLiteral("a\rb\tc\x1b[2Kd\u202Ee\u2028f\u0085g C:\\n"), forged);
    AuditTrail::Record(s, AuditTrail::Kind::LoginSucceeded, QString(), QStringLiteral("bia"));
    admin.reset();

    const Result text = run(QStringLiteral("events"));
    ASSERT_EQ(text.exitCode, 0) << qPrintable(text.err);
    // The titles, this run's login, the two events, the last line end.
    const QStringList lines = text.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << qPrintable(text.out);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("login_ok")));
    // The forged name was recorded first, so it comes last, below bia and the login of this run.
    // Its line break shows as a backslash and n, which keeps the false row inside the line it
    // belongs to.
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("x\\n2026-05-12 00:00 master login_failed")))
        << qPrintable(lines.at(2));
    EXPECT_TRUE(lines.at(3).endsWith(
        QStringLiteral("a\\rb\\tc\\u001b[2Kd\\u202ee\\u2028f\\u0085g C:\\\\n")))
        << qPrintable(lines.at(3));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("bia")));
    // The category covers the control characters up to U+001F and from U+007F to U+009F. The
    // direction mark U+202E is a format character and passes this loop, so the comparison above is
    // what covers it.
    for (const QChar c : text.out)
        EXPECT_TRUE(c == QLatin1Char('\n') || c.category() != QChar::Other_Control) << c.unicode();

    // The CSV keeps the text as recorded: its quoting holds line breaks.
    const Result csv = run(QStringLiteral("events"), {"--format", "csv"});
    QList<Csv::Record> records;
    QString error;
    int errorLine = 0;
    ASSERT_TRUE(Csv::parse(csv.out.toUtf8(), &records, &error, &errorLine)) << qPrintable(error);
    ASSERT_EQ(records.size(), 5); // the titles, two logins of the tool, the two events
    // The oldest event is the last record, and its name comes back with its line break in place.
    EXPECT_EQ(records.last().fields.value(3), forged);
}

// A store made before the account-security tables: the tool's login gives
// it the tables a workstation's first login gives (no row of the six
// changes), so events lists that login alone; every imported user is
// marked to change the password.
TEST_F(AdminCommandLineTest, AStoreMadeBeforeTheSecurityTables)
{
    buildSoundStore();
    const QString out = work.filePath(QStringLiteral("export"));
    admin.reset();
    ASSERT_EQ(run(QStringLiteral("export"), {"--to", out}).exitCode, 0);
    openStore();
    odb::Store &s = admin->database()->store();
    // Removes three tables from a fresh store to give it the shape of an older one. The export was
    // made beforehand, from a store that still had them.
    for (const char *table : {"events", "accstate", "pwdchange"})
        s.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    admin.reset();

    const Result events = run(QStringLiteral("events"));
    EXPECT_EQ(events.exitCode, 0) << qPrintable(events.err);
    // The titles and the login, one line each. Creating the tables must not add events of its own.
    EXPECT_EQ(events.out.count('\n'), 2) << qPrintable(events.out);
    EXPECT_TRUE(events.out.contains(QStringLiteral("login_ok")));
    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    EXPECT_TRUE(admin->database()->store().hasTable(QStringLiteral("events")));
    EXPECT_EQ(TStoreContents::read(db()).users.size(), 1); // master alone, as before
    admin.reset();

    const Result imported = run(QStringLiteral("import"), {"--from", out});
    ASSERT_EQ(imported.exitCode, 0) << qPrintable(imported.err);
    // Lifting a lock works on a user who has never had one, right after the import into the store
    // that was upgraded.
    EXPECT_EQ(run(QStringLiteral("unlock"), {"ana"}).exitCode, 0);
    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    const TStoreContents contents = TStoreContents::read(db());
    // The mark is asked for each user in the store, master included, so the total of 3 also shows
    // that master was not marked.
    int marked = 0;
    for (const auto &u : contents.users)
        marked += ForcedPasswordChange::IsRequired(admin->database()->store(), u.id) ? 1 : 0;
    EXPECT_EQ(marked, 3); // ana, bia, caio; not master
    EXPECT_EQ(run(QStringLiteral("check")).exitCode, 0);
}

} // namespace

// Gives the first column of the first row as a number, or -1 when the query finds no row. The SQL
// goes in as it stands with no values bound, so callers write the name into the text.
static qint64 scalarInt(odb::Store &store, const QString &sql)
{
    odb::Statement st(store, sql);
    st.bindAll({});
    return st.step() ? st.int64(0) : -1;
}

// mfa: enroll prints the key URI and the recovery codes once; status and
// reset follow; the secret reaches no event; bad actions and users are
// refused.
TEST_F(AdminCommandLineTest, MfaEnrollsShowsAndResetsASecondFactor)
{
    buildSoundStore();
    odb::Store &s = admin->database()->store();
    admin->ensureSecurityTables();
    // The requirement is set on ana's profile, not on ana. Status has to find it through the
    // profile, and bia's answer below shows that it does not spread to other users.
    SecondFactorPolicy::SetProfileRequires(
        s, int(scalarInt(s, QStringLiteral("SELECT PROFILE_ID FROM Users WHERE USER_NAME = 'ana'"))), true);
    admin.reset();

    const Result before = run(QStringLiteral("mfa"), {QStringLiteral("status"), QStringLiteral("ana")});
    EXPECT_EQ(before.exitCode, 0) << qPrintable(before.err);
    EXPECT_EQ(before.out, QStringLiteral("ana: not enrolled; second factor required\n"));
    const Result bia = run(QStringLiteral("mfa"), {QStringLiteral("status"), QStringLiteral("bia")});
    EXPECT_EQ(bia.out, QStringLiteral("bia: not enrolled; second factor not required\n"));

    const Result enrolled = run(QStringLiteral("mfa"), {QStringLiteral("enroll"), QStringLiteral("ana")});
    ASSERT_EQ(enrolled.exitCode, 0) << qPrintable(enrolled.err);
    // Trimming removes the last line end, which would otherwise add an empty entry and upset the
    // count: one line for the URI and one for each recovery code.
    const QStringList lines = enrolled.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1 + RecoveryCodes::Count);
    const QUrl uri(lines.first());
    EXPECT_EQ(uri.scheme(), QStringLiteral("otpauth"));
    // The label of a key URI holds the issuer and the account, parted by a colon. It is decoded
    // first, so the test does not depend on whether the colon was written as %3A.
    EXPECT_EQ(uri.path(QUrl::FullyDecoded), QStringLiteral("/Ostrel:ana"));
    const QString base32 = QUrlQuery(uri).queryItemValue(QStringLiteral("secret"));
    bool ok = false;
    // Decoded to bytes, since it is compared below with the secret as the store gives it back and
    // not with its printed form.
    const QByteArray secret = Totp::FromBase32(base32, &ok);
    ASSERT_TRUE(ok);

    // A second enrolment is refused and prints no URI. If it went through, the authenticator app
    // already set up would stop working.
    const Result again = run(QStringLiteral("mfa"), {QStringLiteral("enroll"), QStringLiteral("ana")});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_FALSE(again.out.contains(QLatin1String("otpauth")));

    const Result status = run(QStringLiteral("mfa"), {QStringLiteral("status"), QStringLiteral("ana")});
    EXPECT_TRUE(status.out.contains(QStringLiteral("10 recovery codes left"))) << qPrintable(status.out);
    EXPECT_FALSE(status.out.contains(base32));

    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    odb::Store &after = admin->database()->store();
    const int anaId = int(scalarInt(after, QStringLiteral("SELECT USER_ID FROM Users WHERE USER_NAME = 'ana'")));
    EXPECT_EQ(SecondFactor::Secret(after, anaId), secret);
    // Spends the first printed code, which shows that the codes work in the form the user sees.
    // Doing so directly records no event, and the list at the end of the test relies on that.
    EXPECT_TRUE(RecoveryCodes::Use(after, anaId, lines.at(1)));
    admin.reset();

    // The first reset removes the factor and the second finds nothing left, yet both end with 0,
    // so a script may repeat it. An unknown user is refused with 3, while a wrong action or a
    // missing name is a usage error.
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString out;
    } cases[] = {
        {"reset", {"reset", "ana"}, 0, Catalog::format(40470, QStringLiteral("ana")) + '\n'},
        {"reset again", {"reset", "ana"}, 0, QStringLiteral("ana: not enrolled; nothing to reset\n")},
        {"unknown user", {"status", "nobody"}, 3, QString()},
        {"unknown action", {"show", "ana"}, 1, QString()},
        {"no user", {"status"}, 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(QStringLiteral("mfa"), c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.err);
        EXPECT_EQ(r.out, c.out);
    }

    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    odb::Store &last = admin->database()->store();
    EXPECT_FALSE(SecondFactor::IsEnrolled(last, anaId));
    // Nine codes were still unused before the reset; it has to remove those along with the secret.
    EXPECT_EQ(RecoveryCodes::Remaining(last, anaId), 0);
    QStringList kinds;
    for (const AuditTrail::Event &e : AuditTrail::Read(last, {})) {
        // Checked before the tool's logins are skipped, so the details of those events are
        // searched for the secret too.
        EXPECT_FALSE(e.detail.contains(base32));
        if (isToolLogin(e))
            continue;
        kinds.prepend(e.kind + QLatin1Char(':') + e.detail);
        EXPECT_EQ(e.userName, QStringLiteral("master")) << qPrintable(e.kind);
    }
    // Oldest first after the prepending. Only the one successful enrolment and the first reset are
    // there: the refused enrolment, the second reset and the status runs leave nothing but their
    // logins.
    EXPECT_EQ(kinds, QStringList({QStringLiteral("mfa_enrolled:ana by the administration tool"),
                                  QStringLiteral("mfa_reset:ana")}));
}
