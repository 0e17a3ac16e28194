#include "admintoolfixture.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/administrators.h"
#include "store/audittrail.h"
#include "store/secondfactor.h"
#include "store/secondfactorpolicy.h"
#include "store/securityclock.h"
#include "store/totp.h"
#include "texts/catalog.h"

#include <QDateTime>

namespace {

// ostreladmin acts for a logged-in administrator: the table password alone
// opens the store and nothing more. Each test builds a small site:
//   ana   profile Admins (administers)
//   bia   profile Clerks (does not)
//   caio  profile Clerks, locked by failed logins: the target of unlock
//   dora  profile Admins, inactive
//   eva   profile Secure (administers, requires a second factor), enrolled
//   fabio profile Secure, not enrolled
//   gil   profile Ageing (administers, password change due)
// Every password is "pw".
class ToolLoginTest : public AdminToolFixture
{
protected:
    void SetUp() override
    {
        AdminToolFixture::SetUp();
        admin->ensureSecurityTables();
        const int admins = profile(QStringLiteral("Admins"), true);
        const int clerks = clerksId = profile(QStringLiteral("Clerks"), false);
        const int secure = profile(QStringLiteral("Secure"), true);
        const int ageing = addProfile(QStringLiteral("Ageing"), 1); // must change every 30 days
        Administrators::SetAdministering(s(), ageing, true);
        addUser(QStringLiteral("ana"), admins);
        addUser(QStringLiteral("bia"), clerks);
        addUser(QStringLiteral("caio"), clerks);
        const int dora = addUser(QStringLiteral("dora"), admins);
        evaId = addUser(QStringLiteral("eva"), secure);
        addUser(QStringLiteral("fabio"), secure);
        addUser(QStringLiteral("gil"), ageing);
        {
            auto users = table("users.DB");
            ASSERT_TRUE(users->locate(QStringLiteral("USER_ID"), {dora}));
            users->edit();
            set(*users, "USER_ACTIVE", false);
            users->post();
        }
        SecondFactorPolicy::SetProfileRequires(s(), secure, true);
        secret = Totp::GenerateSecret();
        SecondFactor::Enrol(s(), evaId, secret);
        const LockoutPolicy policy;
        for (int i = 0; i < policy.threshold; ++i)
            AccountState::RecordFailure(s(), QStringLiteral("caio"), policy, false);
        ASSERT_TRUE(AccountState::IsLocked(s(), QStringLiteral("caio")));
        admin.reset(); // the program opens the store itself
    }

    odb::Store &s()
    {
        if (!admin)
            admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
        return admin->database()->store();
    }

    // A profile whose people need not change their password.
    int profile(const QString &name, bool administers)
    {
        const int id = addProfile(name, 1);
        auto profiles = table("profiles.DB");
        EXPECT_TRUE(profiles->locate(QStringLiteral("PROF_ID"), {id}));
        profiles->edit();
        set(*profiles, "MUST_CHANGE_PWD", false);
        profiles->post();
        if (administers)
            Administrators::SetAdministering(s(), id, true);
        return id;
    }

    ToolRun as(const QString &name, const QString &password, const QStringList &arguments)
    {
        admin.reset();
        loginName = name;
        loginPassword = password;
        return runTool(arguments);
    }

    // The trail, oldest first, as "user kind detail" lines.
    QStringList trail()
    {
        QStringList out;
        for (const AuditTrail::Event &e : AuditTrail::Read(s(), {}))
            out.prepend(QStringLiteral("%1 %2 %3").arg(e.userName, e.kind, e.detail).trimmed());
        admin.reset();
        return out;
    }
    bool caioLocked()
    {
        const bool locked = AccountState::IsLocked(s(), QStringLiteral("caio"));
        admin.reset();
        return locked;
    }

    QString codeFile(const QString &code)
    {
        return writeFile(work.path(), QStringLiteral("code"), code.toUtf8() + "\n");
    }
    QString currentCode()
    {
        const SecondFactorSettings settings = SecondFactorPolicy::Read(s());
        admin.reset();
        return Totp::CodeAt(secret, SecurityClock::now(), settings.digits, settings.period);
    }

    int evaId = 0;
    int clerksId = 0;
    QByteArray secret;
};

const QStringList Unlock = {QStringLiteral("unlock"), QStringLiteral("caio")};

// Whoever is refused changes nothing: caio stays locked and no unlock is
// recorded; the trail says what was tried, under the name tried, marked
// as the tool's, and the message tells the reason only where that gives
// nothing away to a guesser.
TEST_F(ToolLoginTest, RefusedLoginsDoNothingAndAreRecorded)
{
    const struct Case {
        const char *name;
        const char *user;
        const char *password;
        QString err;      // standard error ends with it
        QString recorded; // the trail's new lines, "" for none
    } cases[] = {
        {"no login at all", "", "", Catalog::text(40862), ""},
        {"wrong password", "ana", "nope", Catalog::text(40861), "ana login_failed wrong password (ostreladmin)"},
        {"unknown name", "nobody", "pw", Catalog::text(40861), "login_failed unknown name (ostreladmin)"},
        {"not an administrator", "bia", "pw", Catalog::format(40860, QStringLiteral("bia")),
         "bia login_failed not an administrator (ostreladmin)"},
        {"inactive administrator", "dora", "pw", Catalog::format(40108, QStringLiteral("dora")),
         "dora login_failed inactive"},
        {"password change due", "gil", "pw", Catalog::format(40865, QStringLiteral("gil")),
         "gil login_failed password change due (ostreladmin)"},
        {"second factor not enrolled", "fabio", "pw", Catalog::format(40864, QStringLiteral("fabio")),
         "fabio login_failed second factor not enrolled (ostreladmin)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = trail();
        for (const QStringList &command : {Unlock, QStringList{QStringLiteral("events")}}) {
            const ToolRun r = as(QLatin1String(c.user), QLatin1String(c.password), command);
            EXPECT_EQ(r.exitCode, 5) << qPrintable(r.err);
            EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
            EXPECT_TRUE(r.err.endsWith(c.err + QLatin1Char('\n'))) << qPrintable(r.err);
            EXPECT_FALSE(r.err.contains(QStringLiteral("nope")));
        }
        EXPECT_TRUE(caioLocked());
        const QStringList added = trail().mid(before.size());
        QStringList expected;
        if (!c.recorded.isEmpty())
            expected << c.recorded << c.recorded; // once for each command
        QStringList seen;
        for (const QString &line : added) // an unknown name is kept as its digest only
            seen << (QLatin1String(c.user) == QLatin1String("nobody") ? line.section(QLatin1Char(' '), 1)
                                                                     : line);
        EXPECT_EQ(seen.join('\n'), expected.join('\n'));
    }
}

// A wrong password counts under the lockout as a workstation's would: at
// the threshold the account locks, and a locked account is refused even
// with its right password, with the same message.
TEST_F(ToolLoginTest, WrongPasswordsLockTheAccountAndALockedAccountIsRefused)
{
    const LockoutPolicy policy;
    for (int i = 0; i < policy.threshold; ++i)
        EXPECT_EQ(as(QStringLiteral("ana"), QStringLiteral("nope"), Unlock).exitCode, 5);
    EXPECT_TRUE(AccountState::IsLocked(s(), QStringLiteral("ana")));
    admin.reset();
    const ToolRun locked = as(QStringLiteral("ana"), QStringLiteral("pw"), Unlock);
    EXPECT_EQ(locked.exitCode, 5);
    EXPECT_TRUE(locked.err.endsWith(Catalog::text(40861) + '\n')) << qPrintable(locked.err);
    EXPECT_TRUE(caioLocked());
    const QStringList events = trail();
    EXPECT_EQ(events.count(QStringLiteral("ana account_locked %1 failures").arg(policy.threshold)), 1)
        << qPrintable(events.join('\n'));
    EXPECT_EQ(events.last(), QStringLiteral("ana login_failed locked (ostreladmin)"));

    // The superuser unlocks ana, who then works again.
    ASSERT_EQ(as(QStringLiteral("master"), QString(), {QStringLiteral("unlock"), QStringLiteral("ana")}).exitCode, 0);
    EXPECT_EQ(as(QStringLiteral("ana"), QStringLiteral("pw"), Unlock).exitCode, 0);
    EXPECT_FALSE(caioLocked());
}

// A person whose profile administers works, and every event of the
// command names that person; the login itself is recorded as the tool's.
TEST_F(ToolLoginTest, AnAdministeringProfilesPersonActsUnderOwnName)
{
    const QStringList before = trail();
    const ToolRun r = as(QStringLiteral("ana"), QStringLiteral("pw"), Unlock);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, Catalog::format(40177, QStringLiteral("caio")) + '\n');
    EXPECT_FALSE(caioLocked());
    EXPECT_EQ(trail().mid(before.size()).join('\n'),
              QStringLiteral("ana login_ok ostreladmin\nana account_unlocked caio"));

    const ToolRun events = as(QStringLiteral("ana"), QStringLiteral("pw"),
                              {QStringLiteral("events"), QStringLiteral("--kind"), QStringLiteral("account_unlocked")});
    ASSERT_EQ(events.exitCode, 0) << qPrintable(events.err);
    EXPECT_TRUE(events.out.contains(QStringLiteral(" ana ")) && events.out.contains(QStringLiteral("caio")))
        << qPrintable(events.out);
}

// A profile that requires a second factor: the code comes from a file
// (a script) and is checked as at a workstation, each code once.
TEST_F(ToolLoginTest, ASecondFactorIsRequiredWhereTheProfileSaysSo)
{
    const ToolRun noCode = as(QStringLiteral("eva"), QStringLiteral("pw"), Unlock);
    EXPECT_EQ(noCode.exitCode, 5);
    EXPECT_TRUE(noCode.err.contains(Catalog::format(40870, QStringLiteral("eva")))) << qPrintable(noCode.err);

    const QString right = currentCode();
    QString wrong = right;
    wrong[0] = right.at(0) == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    const ToolRun wrongCode = as(QStringLiteral("eva"), QStringLiteral("pw"),
                                 Unlock + QStringList{QStringLiteral("--code-file"), codeFile(wrong)});
    EXPECT_EQ(wrongCode.exitCode, 5);
    EXPECT_TRUE(wrongCode.err.contains(Catalog::text(40452))) << qPrintable(wrongCode.err);
    EXPECT_TRUE(caioLocked());

    const ToolRun passed = as(QStringLiteral("eva"), QStringLiteral("pw"),
                              Unlock + QStringList{QStringLiteral("--code-file"), codeFile(right)});
    EXPECT_EQ(passed.exitCode, 0) << qPrintable(passed.err);
    EXPECT_FALSE(caioLocked());
    const ToolRun replayed = as(QStringLiteral("eva"), QStringLiteral("pw"),
                                {QStringLiteral("events"), QStringLiteral("--code-file"), codeFile(right)});
    EXPECT_EQ(replayed.exitCode, 5);

    const QStringList events = trail();
    EXPECT_TRUE(events.contains(QStringLiteral("eva mfa_refused wrong code"))) << qPrintable(events.join('\n'));
    EXPECT_TRUE(events.contains(QStringLiteral("eva account_unlocked caio")));
    // The code never reaches the trail.
    for (const QString &line : events)
        EXPECT_FALSE(line.contains(right));
}

// profile-admin marks a profile; its people then administer, and lose it
// again when it is unmarked. The change is recorded under the superuser.
TEST_F(ToolLoginTest, ProfileAdminMarksAndUnmarksAProfile)
{
    const QStringList on = {QStringLiteral("profile-admin"), QStringLiteral("Clerks"), QStringLiteral("on")};
    const QStringList off = {QStringLiteral("profile-admin"), QStringLiteral("Clerks"), QStringLiteral("off")};
    const QStringList users = {QStringLiteral("users")};

    EXPECT_EQ(as(QStringLiteral("bia"), QStringLiteral("pw"), users).exitCode, 5);
    EXPECT_EQ(as(QStringLiteral("bia"), QStringLiteral("pw"), on).exitCode, 5); // not on oneself
    const ToolRun marked = as(QStringLiteral("master"), QString(), on);
    ASSERT_EQ(marked.exitCode, 0) << qPrintable(marked.err);
    EXPECT_EQ(marked.out, Catalog::format(40866, QStringLiteral("Clerks")) + '\n');
    const ToolRun listed = as(QStringLiteral("bia"), QStringLiteral("pw"), {QStringLiteral("profiles")});
    ASSERT_EQ(listed.exitCode, 0) << qPrintable(listed.err);
    EXPECT_TRUE(listed.out.split('\n').first().endsWith(QStringLiteral("administers"))) << qPrintable(listed.out);

    const ToolRun unmarked = as(QStringLiteral("ana"), QStringLiteral("pw"), off);
    ASSERT_EQ(unmarked.exitCode, 0) << qPrintable(unmarked.err);
    EXPECT_EQ(unmarked.out, Catalog::format(40867, QStringLiteral("Clerks")) + '\n');
    EXPECT_EQ(as(QStringLiteral("bia"), QStringLiteral("pw"), users).exitCode, 5);

    QStringList changes;
    for (const QString &line : trail()) {
        if (line.contains(QStringLiteral(" profile_changed ")))
            changes << line;
    }
    EXPECT_EQ(changes.join('\n'), QStringLiteral("master profile_changed Clerks: administers users\n"
                                                 "ana profile_changed Clerks: does not administer users"));

    const struct {
        const char *name;
        QStringList arguments;
        int exitCode;
    } bad[] = {
        {"unknown profile", {"profile-admin", "clerks", "on"}, 3},
        {"bad state", {"profile-admin", "Clerks", "yes"}, 1},
        {"no state", {"profile-admin", "Clerks"}, 1},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as(QStringLiteral("master"), QString(), c.arguments).exitCode, c.exitCode);
    }
    EXPECT_FALSE(Administrators::IsAdministeringProfile(s(), clerksId));
}

// Only help and the version need no login; a secret given on the command
// line is refused before anything runs, and never echoed.
TEST_F(ToolLoginTest, HelpVersionAndSecretsOnTheCommandLine)
{
    loginName.clear();
    for (const QStringList &arguments : {QStringList{"--version"}, QStringList{"--help"}, QStringList{"unlock", "--help"}}) {
        QProcess process;
        process.start(QStringLiteral(OSTRELADMIN_BINARY), arguments);
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << qPrintable(arguments.join(' '));
    }
    const struct {
        QStringList arguments;
        const char *option;
    } secrets[] = {
        {{"unlock", "caio", "--admin", "ana", "--admin-password", "pw"}, "--admin-password"},
        {{"unlock", "caio", "--password=s3cr3t"}, "--password"},
        {{"events", "--code", "123456"}, "--code"},
    };
    for (const auto &c : secrets) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        const ToolRun r = runTool(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, Catalog::format(40869, QLatin1String(c.option)) + '\n');
    }
    // Without a password file the terminal is asked, and only a terminal:
    // a script's standard input is not one.
    const ToolRun noTerminal = runTool(Unlock + QStringList{QStringLiteral("--admin"), QStringLiteral("ana")});
    EXPECT_EQ(noTerminal.exitCode, 5);
    EXPECT_TRUE(noTerminal.err.endsWith(Catalog::format(40863, QStringLiteral("ana")) + '\n'))
        << qPrintable(noTerminal.err);
    EXPECT_TRUE(caioLocked());
}

} // namespace
