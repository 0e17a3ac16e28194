// "ostreladmin directory" against a throwaway OpenLDAP server
// (testdirectory.ldif), on both stores.
#include "admintoolfixture.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/directoryauthenticator.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "store/scrambler.h"
#include "tests/support/directoryserverfixture.h"
#include "texts/catalog.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Adds the directory server to the tool fixture. The tests change settings by running the tool and
// then read the result through the store classes, so what the tool prints and what it stores are
// checked separately.
class DirectoryToolTest : public WithDirectoryServer<AdminToolFixture>
{
protected:
    void SetUp() override
    {
        WithDirectoryServer<AdminToolFixture>::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here; otherwise the lines below would run on a fixture that was not
        // fully set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The expected texts are taken from the catalog in this process and compared with the
        // tool's output, so both sides must use the same language; directory() passes the matching
        // --language option to the tool.
        Catalog::setLanguage(QStringLiteral("en"));
        staff = addProfile(QStringLiteral("Staff"), 2);
    }

    // The store as this process has it open, for preparing data and for reading back what a tool
    // run left.
    odb::Store &s() { return admin->database()->store(); }

    using Result = ToolRun;
    Result directory(const QStringList &more)
    {
        return runTool(QStringList{QStringLiteral("directory")} + more
                       + QStringList{QStringLiteral("--language"), QStringLiteral("en")});
    }

    // The file ends in a line break on purpose. The tests expect the stored password and the
    // logins to work with the bare secret, so the tool has to drop that break.
    QString secretFile(const char *name, const QString &secret)
    {
        return writeFile(work.path(), QLatin1String(name), secret.toUtf8() + "\n");
    }

    // Configures the test server with the tool itself.
    Result configure()
    {
        // Names a service account, which makes the site search with that account instead of
        // binding as the person. The timeout is in milliseconds, and the group option maps the
        // directory group ostrel-users to the profile "Staff" made in SetUp.
        return directory({ QStringLiteral("set"), QStringLiteral("--preset"), QStringLiteral("openldap"),
            QStringLiteral("--enabled"), QStringLiteral("on"), QStringLiteral("--uri"), server->ldapUri(),
            QStringLiteral("--ca-file"), server->caFile(), QStringLiteral("--base"), TestDirectoryServer::baseDn(),
            QStringLiteral("--service-dn"), QStringLiteral("cn=service,") + TestDirectoryServer::baseDn(),
            QStringLiteral("--service-password-file"), secretFile("svc", QStringLiteral("service-pw")),
            QStringLiteral("--timeout"), QStringLiteral("1500"), QStringLiteral("--group"),
            QStringLiteral("ostrel-users=Staff") });
    }

    // The person's identifier, searched anonymously as the test server
    // allows, whichever way the site binds.
    QString idOf(const QString &uid)
    {
        // Works on a copy: clearing the template here leaves the stored configuration as the tool
        // wrote it.
        DirectoryConfig c = DirectoryConfigStore::Read(s());
        c.bindTemplate.clear();
        DirectoryAuthenticator d(c);
        // An EXPECT, since the fatal ASSERT macros can't be used in a function that returns a
        // value. When the person is not found the test is marked failed but goes on with whatever
        // identifier is there.
        EXPECT_TRUE(d.find(uid)) << qPrintable(uid);
        return d.person().id;
    }

    bool active(const QString &user)
    {
        // findKey puts the table on the user's row, and the field is then read from that row, so
        // the search has to come first.
        auto t = table("users.DB");
        EXPECT_TRUE(t->findKey({ user }));
        return t->fieldByName(QStringLiteral("USER_ACTIVE"))->asBoolean();
    }

    // Tells the two kinds of store apart where the expected result differs: the warning about a
    // stored service account belongs to the file store.
    bool fileStore() { return !odb::Store::isServerLocation(s().directory()); }

    // The number of the profile "Staff", set in SetUp; compared with the profile a group mapping
    // was resolved to.
    int staff = 0;
};

} // namespace

TEST_F(DirectoryToolTest, SetStoresTheOptionsAndShowNeverShowsTheServicePassword)
{
    const Result set = configure();
    ASSERT_EQ(set.exitCode, 0) << qPrintable(set.err);
    const DirectoryConfig stored = DirectoryConfigStore::Read(s());
    EXPECT_TRUE(stored.enabled);
    // Compared for equality, so a line break left over from the password file would fail here.
    EXPECT_EQ(stored.servicePassword, QStringLiteral("service-pw"));
    EXPECT_EQ(stored.groups.size(), 1);
    // The option names the profile, but the mapping holds its number: "Staff" has been looked up
    // by the time it is stored.
    EXPECT_EQ(stored.groups.first().profileId, staff);
    // A second set changes what it names and keeps the rest, the password too.
    ASSERT_EQ(directory({ QStringLiteral("set"), QStringLiteral("--timeout"), QStringLiteral("900") }).exitCode, 0);
    EXPECT_EQ(DirectoryConfigStore::Read(s()).servicePassword, QStringLiteral("service-pw"));
    const Result show = directory({ QStringLiteral("show") });
    EXPECT_EQ(show.exitCode, 0);
    // The password appears as "(set)", which tells the administrator that there is one without
    // printing it.
    for (const char *line : { "enabled: on", "timeout: 900 ms", "service-password: (set)", "group 1: ostrel-users -> Staff" })
        EXPECT_TRUE(show.out.contains(QLatin1String(line))) << line << "\n" << qPrintable(show.out);
    EXPECT_FALSE(show.out.contains(QStringLiteral("service-pw")));
    // Reads the trail with an empty filter, as the set commands above may have recorded what they
    // changed.
    for (const AuditTrail::Event &e : AuditTrail::Read(s(), AuditTrail::Filter()))
        EXPECT_FALSE(e.detail.contains(QStringLiteral("service-pw")));
}

TEST_F(DirectoryToolTest, BadSetValuesStoreNothing)
{
    // The exit codes differ by the kind of mistake: 1 for an argument the tool can't take, such as
    // an unknown profile, a word other than on or off, or an option it doesn't have, and 3 for a
    // filter or URI that doesn't make a valid configuration.
    const struct {
        const char *name;
        QStringList args;
        int exitCode;
    } cases[] = {
        { "unknown profile", { QStringLiteral("--group"), QStringLiteral("x=Nobody") }, 1 },
        { "not on/off", { QStringLiteral("--start-tls"), QStringLiteral("maybe") }, 1 },
        { "filter without %s", { QStringLiteral("--user-filter"), QStringLiteral("(uid=x)") }, 3 },
        { "not an LDAP URI", { QStringLiteral("--uri"), QStringLiteral("http://x") }, 3 },
        { "password on the command line", { QStringLiteral("--service-password"), QStringLiteral("x") }, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(directory(QStringList { QStringLiteral("set") } + c.args).exitCode, c.exitCode);
        EXPECT_FALSE(DirectoryConfigStore::IsEnabled(s()));
    }
}

TEST_F(DirectoryToolTest, TestSaysWhatWorkedInTheCatalogsWords)
{
    ASSERT_EQ(configure().exitCode, 0);
    // bob has the right password and belongs to a mapped group, so the run succeeds and names the
    // profile he would get.
    const Result good = directory({ QStringLiteral("test"), QStringLiteral("bob"), QStringLiteral("--user-password-file"),
        secretFile("bob", QStringLiteral("bob-pw")) });
    EXPECT_EQ(good.exitCode, 0) << qPrintable(good.out + good.err);
    for (int id : { 40613 })
        EXPECT_TRUE(good.out.contains(Catalog::text(id))) << qPrintable(good.out);
    EXPECT_TRUE(good.out.contains(Catalog::format(40615, QStringLiteral("Staff")))) << qPrintable(good.out);

    // carol is in no mapped group, and her password is wrong here as well. Two messages are
    // expected from the one run, both on standard output although the exit code is 3.
    const Result wrong = directory({ QStringLiteral("test"), QStringLiteral("carol"), QStringLiteral("--user-password-file"),
        secretFile("carol", QStringLiteral("bad")) });
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(wrong.out.contains(Catalog::text(40614))) << qPrintable(wrong.out);
    EXPECT_TRUE(wrong.out.contains(Catalog::text(40616))) << qPrintable(wrong.out);

    // Changes nothing but the CA file. The bob command that succeeded above must now fail, which
    // ties the failure to the server's certificate and not to the login.
    ASSERT_EQ(directory({ QStringLiteral("set"), QStringLiteral("--ca-file"), server->otherCaFile() }).exitCode, 0);
    const Result tls = directory({ QStringLiteral("test"), QStringLiteral("bob"), QStringLiteral("--user-password-file"),
        secretFile("bob", QStringLiteral("bob-pw")) });
    EXPECT_EQ(tls.exitCode, 3);
    EXPECT_TRUE(tls.out.contains(Catalog::text(40601))) << qPrintable(tls.out);
}

TEST_F(DirectoryToolTest, LinkMakesAStoreUserTheDirectorysAndItsStorePasswordStopsWorking)
{
    ASSERT_EQ(configure().exitCode, 0);
    // The user starts with a password of the store's own; the check further down makes sure that
    // linking replaced it.
    addUser(QStringLiteral("storeuser"), staff);
    const Result r = directory({ QStringLiteral("link"), QStringLiteral("storeuser"), QStringLiteral("storeuser") });
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // Goes the whole way round: the person's identifier is looked up in the directory, and the
    // link stored under it must lead back to the store user.
    EXPECT_EQ(DirectoryLinks::UserFor(s(), idOf(QStringLiteral("storeuser"))), QStringLiteral("storeuser"));
    auto t = table("users.DB");
    // Linking must keep the user's row; it changes how the user logs in, not whether the user
    // exists.
    ASSERT_TRUE(t->findKey({ QStringLiteral("storeuser") }));
    EXPECT_NE(TestPasswords::StoredPassword(s(), QStringLiteral("storeuser")), QStringLiteral("pw"));
    // Unknown users and the superuser are refused.
    EXPECT_EQ(directory({ QStringLiteral("link"), QStringLiteral("nobody"), QStringLiteral("bob") }).exitCode, 3);
    // bob is a real person in the directory, so the refusal comes from the store user named first.
    EXPECT_EQ(directory({ QStringLiteral("link"), QStringLiteral("master"), QStringLiteral("bob") }).exitCode, 3);
}

// Given three linked users (one still in a mapped group, one in none, one
// whose person is gone), a dry run lists two and changes nothing; apply
// deactivates those two and records it.
TEST_F(DirectoryToolTest, SyncDryRunListsAndApplyDeactivates)
{
    ASSERT_EQ(configure().exitCode, 0);
    for (const char *name : { "alice", "carol", "ghost" })
        addUser(QLatin1String(name), staff);
    // The links are written straight to the store instead of with the link command, because ghost
    // stands for a person the directory no longer has and gets a fixed identifier where the others
    // use idOf.
    DirectoryLinks::Add(s(), idOf(QStringLiteral("alice")), QStringLiteral("alice"), QStringLiteral("alice"));
    DirectoryLinks::Add(s(), idOf(QStringLiteral("carol")), QStringLiteral("carol"), QStringLiteral("carol"));
    DirectoryLinks::Add(s(), QStringLiteral("00000000-0000-0000-0000-000000000000"), QStringLiteral("ghost"),
        QStringLiteral("ghost"));

    const Result dry = directory({ QStringLiteral("sync"), QStringLiteral("--dry-run") });
    ASSERT_EQ(dry.exitCode, 0) << qPrintable(dry.err);
    // The listing has one line per user and no header, so two line breaks mean two users; with
    // carol and ghost both found below, there is no line left for alice.
    EXPECT_EQ(dry.out.count(QLatin1Char('\n')), 2) << qPrintable(dry.out);
    EXPECT_TRUE(dry.out.contains(QStringLiteral("carol"))) << qPrintable(dry.out);
    EXPECT_TRUE(dry.out.contains(QStringLiteral("ghost"))) << qPrintable(dry.out);
    // Read from the store, as the listing alone would not show whether the dry run had already
    // changed the users.
    EXPECT_TRUE(active(QStringLiteral("carol")) && active(QStringLiteral("ghost")));

    const Result apply = directory({ QStringLiteral("sync"), QStringLiteral("--apply") });
    ASSERT_EQ(apply.exitCode, 0) << qPrintable(apply.err);
    EXPECT_TRUE(active(QStringLiteral("alice")));
    EXPECT_FALSE(active(QStringLiteral("carol")));
    EXPECT_FALSE(active(QStringLiteral("ghost")));
    // Counts the events by their wording, so one event covering both users would fail: each
    // deactivation needs its own.
    int recorded = 0;
    for (const AuditTrail::Event &e : AuditTrail::Read(s(), AuditTrail::Filter()))
        recorded += e.detail.contains(QStringLiteral("deactivated by directory sync")) ? 1 : 0;
    EXPECT_EQ(recorded, 2);
    // Nothing is left to do.
    EXPECT_TRUE(directory({ QStringLiteral("sync"), QStringLiteral("--dry-run") }).out.isEmpty());
    // sync has no default between listing and changing: without --dry-run or --apply it is a usage
    // error.
    EXPECT_EQ(directory({ QStringLiteral("sync") }).exitCode, 1);
}

// The preset binds as the person: no service account, nothing to warn
// about, and "test" binds by the name the template makes. link and sync,
// which search with nobody logging in, need an account for the run, and
// keep none; a stored service account brings the warning on the file store.
TEST_F(DirectoryToolTest, PresetBindsAsThePersonAndSearchesWithoutAPersonNeedAnAccount)
{
    // The same options as configure() without the service account, which leaves the preset's bind
    // template in effect.
    const Result set = directory({ QStringLiteral("set"), QStringLiteral("--preset"), QStringLiteral("openldap"),
        QStringLiteral("--enabled"), QStringLiteral("on"), QStringLiteral("--uri"), server->ldapUri(),
        QStringLiteral("--ca-file"), server->caFile(), QStringLiteral("--base"), TestDirectoryServer::baseDn(),
        QStringLiteral("--timeout"), QStringLiteral("1500"), QStringLiteral("--group"), QStringLiteral("ostrel-users=Staff") });
    ASSERT_EQ(set.exitCode, 0) << qPrintable(set.err);
    EXPECT_FALSE(set.err.contains(Catalog::text(40881))) << qPrintable(set.err);
    // The template's %s stands for the login name, so bob binds as uid=bob,ou=people, followed by
    // the base. These lines come from the set command itself, which prints the settings after
    // storing them.
    for (const QString &line : { QStringLiteral("bind-template: uid=%s,ou=people,") + TestDirectoryServer::baseDn(),
             QStringLiteral("service-password: (none)") })
        EXPECT_TRUE(set.out.contains(line)) << qPrintable(line) << "\n" << qPrintable(set.out);
    EXPECT_TRUE(DirectoryConfigStore::Read(s()).bindsAsPerson());

    const Result good = directory({ QStringLiteral("test"), QStringLiteral("bob"), QStringLiteral("--user-password-file"),
        secretFile("bob", QStringLiteral("bob-pw")) });
    EXPECT_EQ(good.exitCode, 0) << qPrintable(good.out + good.err);
    EXPECT_TRUE(good.out.contains(Catalog::format(40615, QStringLiteral("Staff")))) << qPrintable(good.out);
    // The same person with a wrong password. The message differs from the one expected with a
    // service account, because here the login itself is the first bind.
    const Result wrong = directory({ QStringLiteral("test"), QStringLiteral("bob"), QStringLiteral("--user-password-file"),
        secretFile("bad", QStringLiteral("bad")) });
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(wrong.out.contains(Catalog::text(40883))) << qPrintable(wrong.out);

    // Prepares both searches below: sync needs a linked user to look up, and link needs an
    // existing store user.
    addUser(QStringLiteral("carol"), staff);
    DirectoryLinks::Add(s(), idOf(QStringLiteral("carol")), QStringLiteral("carol"), QStringLiteral("carol"));
    addUser(QStringLiteral("storeuser"), staff);
    // These options give an account for one run, unlike --service-dn and --service-password-file,
    // which set stores.
    const QStringList account { QStringLiteral("--bind-dn"), QStringLiteral("cn=service,") + TestDirectoryServer::baseDn(),
        QStringLiteral("--bind-password-file"), secretFile("svc", QStringLiteral("service-pw")) };
    const struct {
        const char *name;
        QStringList args;
    } searches[] = {
        { "sync", { QStringLiteral("sync"), QStringLiteral("--dry-run") } },
        { "link", { QStringLiteral("link"), QStringLiteral("storeuser"), QStringLiteral("storeuser") } },
    };
    for (const auto &c : searches) {
        SCOPED_TRACE(c.name);
        // The refused run comes first and the same command is then repeated with the account, so
        // the account is the one difference between failure and success.
        const Result refused = directory(c.args);
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_TRUE(refused.err.contains(Catalog::text(40882))) << qPrintable(refused.err);
        const Result given = directory(c.args + account);
        EXPECT_EQ(given.exitCode, 0) << qPrintable(given.out + given.err);
    }
    // An exit code of 0 would also fit a sync that found nobody; carol in the listing shows that
    // the search really took place. It is a dry run again, so it can be repeated freely.
    EXPECT_TRUE(directory(QStringList { QStringLiteral("sync"), QStringLiteral("--dry-run") } + account).out.contains(
        QStringLiteral("carol")));
    EXPECT_EQ(DirectoryLinks::UserFor(s(), idOf(QStringLiteral("storeuser"))), QStringLiteral("storeuser"));
    // Neither the account nor its password was kept.
    const DirectoryConfig after = DirectoryConfigStore::Read(s());
    // With nothing stored, the site still binds as the person, and a later sync or link has to be
    // given the account again.
    EXPECT_TRUE(after.serviceDn.isEmpty());
    EXPECT_TRUE(after.servicePassword.isEmpty());

    const Result service = directory({ QStringLiteral("set"), QStringLiteral("--service-dn"),
        QStringLiteral("cn=service,") + TestDirectoryServer::baseDn(), QStringLiteral("--service-password-file"),
        secretFile("svc", QStringLiteral("service-pw")) });
    ASSERT_EQ(service.exitCode, 0) << qPrintable(service.err);
    // Compares two truth values, so it checks both ways: the file store must warn and a server
    // store must not.
    EXPECT_EQ(service.err.contains(Catalog::text(40881)), fileStore()) << qPrintable(service.err);
    // A service account takes precedence over the preset's template; taking the account away
    // further down brings binding as the person back.
    EXPECT_FALSE(DirectoryConfigStore::Read(s()).bindsAsPerson());
    // Taking the account away drops its password too.
    const Result none = directory({ QStringLiteral("set"), QStringLiteral("--service-dn"), QString() });
    ASSERT_EQ(none.exitCode, 0) << qPrintable(none.err);
    EXPECT_FALSE(none.err.contains(Catalog::text(40881)));
    EXPECT_TRUE(DirectoryConfigStore::Read(s()).servicePassword.isEmpty());
    EXPECT_TRUE(DirectoryConfigStore::Read(s()).bindsAsPerson());
}
