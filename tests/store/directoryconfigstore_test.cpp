/*
 * Checks how the directory configuration, its bind template, its groups and the links from
 * directory entries to user names are kept in the store, and how bind names are made. Most tests
 * start from sample(), change a field, save, and compare what Read returns or count the rows with
 * SQL. The SQL looks at the tables themselves, so it catches old rows or values that Read would
 * not show. The tests of presets and bind names work on DirectoryConfig alone and save nothing.
 */
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "tests/support/modulefixture.h"

#include <functional>

namespace {

// Gives the tests the store of the fixture's database and a filled-in configuration that Save
// accepts.
class DirectoryConfigStoreTest : public ModuleFixture
{
protected:
    odb::Store &s() { return database->store(); }

    // A valid, enabled configuration with a service account. The password mixes accented letters
    // with both kinds of quote, so encoding and SQL quoting are both put to the test. The base is
    // assigned after the preset was made, so no bind template is derived from it. The group
    // numbers run 3, 1, 2, so a list sorted by number on the way back would not compare equal.
    static DirectoryConfig sample()
    {
        DirectoryConfig c = DirectoryConfig::activeDirectory();
        c.enabled = true;
        c.uris = QStringList { QStringLiteral("ldaps://dc1.example.test"), QStringLiteral("ldaps://dc2.example.test:636") };
        c.caFile = QStringLiteral("/etc/ssl/site-ca.pem");
        c.baseDn = QStringLiteral("DC=example,DC=test");
        c.serviceDn = QStringLiteral("CN=svc-ostrel,OU=Service,DC=example,DC=test");
        c.servicePassword = QString::fromUtf8("s3nha-çã\"'");
        c.timeoutMs = 2500;
        c.groups = { { QStringLiteral("CN=Caixa,OU=Groups,DC=example,DC=test"), 3 }, { QStringLiteral("Gerentes"), 1 },
            { QStringLiteral("Todos"), 2 } };
        return c;
    }
};

// Reading an empty store is no error: it gives the preset, and the directory counts as off.
TEST_F(DirectoryConfigStoreTest, NothingStoredReadsAsTheOpenLdapPresetTurnedOff)
{
    EXPECT_FALSE(DirectoryConfigStore::IsEnabled(s()));
    EXPECT_TRUE(DirectoryConfigStore::Read(s()) == DirectoryConfig::openLdap());
}

TEST_F(DirectoryConfigStoreTest, SavedConfigReadsBackWholeWithTheGroupOrderAndReplacesTheOld)
{
    DirectoryConfig c = sample();
    DirectoryConfigStore::Save(s(), c);
    EXPECT_TRUE(DirectoryConfigStore::Read(s()) == c);
    EXPECT_TRUE(DirectoryConfigStore::IsEnabled(s()));
    // Now the numbers rise, 2 then 3, while the names run against the alphabet, so sorting by name
    // would show up here as sorting by number would above.
    c.groups = { c.groups.at(2), c.groups.at(0) };
    c.enabled = false;
    DirectoryConfigStore::Save(s(), c);
    EXPECT_TRUE(DirectoryConfigStore::Read(s()) == c);
    // Saving replaces: one configuration row, and two group rows where leftovers from the first
    // save would make five.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dirconfig")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dirgroups")).toInt(), 2);
}

// The service password is kept as the table password is: scrambled, never
// the text itself.
TEST_F(DirectoryConfigStoreTest, ServicePasswordIsNotStoredInTheClear)
{
    DirectoryConfigStore::Save(s(), sample());
    const QString stored = scalar(QStringLiteral("SELECT SERVICE_PWD FROM dirconfig")).toString();
    // Has to come first, since an empty column would pass the two checks after it.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("s3nha")));
    // Also rules out plain hex of the text. The fragment searched for is the ASCII start of the
    // password, so the encoding makes no difference to the search.
    EXPECT_FALSE(QString::fromUtf8(QByteArray::fromHex(stored.toLatin1())).contains(QStringLiteral("s3nha")));
}

// Each case spoils one field of an otherwise valid sample, so the exception can be put down to
// that field. The filters need their placeholder, %s for the user and %d for the group.
TEST_F(DirectoryConfigStoreTest, InvalidConfigStoresNothing)
{
    const struct {
        const char *name;
        std::function<void(DirectoryConfig &)> spoil;
    } cases[] = {
        { "filter without %s", [](DirectoryConfig &c) { c.userFilter = QStringLiteral("(uid=alice)"); } },
        { "group filter without %d", [](DirectoryConfig &c) { c.groupFilter = QStringLiteral("(cn=x)"); } },
        { "not an LDAP URI", [](DirectoryConfig &c) { c.uris = QStringList { QStringLiteral("http://x") }; } },
        { "base too long", [](DirectoryConfig &c) { c.baseDn = QString(251, QLatin1Char('d')); } },
        { "time-out zero", [](DirectoryConfig &c) { c.timeoutMs = 0; } },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        DirectoryConfig c = sample();
        k.spoil(c);
        EXPECT_THROW(DirectoryConfigStore::Save(s(), c), Exception);
        // The sample is enabled, so a configuration stored in spite of the exception would read as
        // on.
        EXPECT_FALSE(DirectoryConfigStore::IsEnabled(s()));
    }
}

// A link ties a directory id to one user name. Add and Rename take the id, Remove takes the user
// name, and looking up an unknown id gives an empty string.
TEST_F(DirectoryConfigStoreTest, LinksNameOneRowEachWay)
{
    EXPECT_FALSE(DirectoryLinks::IsDirectoryUser(s(), QStringLiteral("ana")));
    DirectoryLinks::Add(s(), QStringLiteral("uuid-1"), QStringLiteral("ana"), QStringLiteral("ana.souza"));
    DirectoryLinks::Add(s(), QStringLiteral("uuid-2"), QStringLiteral("beto"), QStringLiteral("beto"));
    EXPECT_EQ(DirectoryLinks::UserFor(s(), QStringLiteral("uuid-1")), QStringLiteral("ana"));
    // Linking a row again replaces its old link.
    DirectoryLinks::Add(s(), QStringLiteral("uuid-3"), QStringLiteral("ana"), QStringLiteral("ana.s"));
    EXPECT_TRUE(DirectoryLinks::UserFor(s(), QStringLiteral("uuid-1")).isEmpty());
    DirectoryLinks::Rename(s(), QStringLiteral("uuid-3"), QStringLiteral("ana.silva"));
    QStringList all;
    for (const DirectoryLinks::Link &l : DirectoryLinks::All(s()))
        all << l.directoryId + QLatin1Char(':') + l.userName + QLatin1Char(':') + l.directoryName;
    // Rename changed the directory name alone; the user name is still ana. uuid-3 stands before
    // uuid-2, so the list is not in order of id.
    EXPECT_EQ(all.join(QLatin1Char(' ')), QStringLiteral("uuid-3:ana:ana.silva uuid-2:beto:beto"));
    DirectoryLinks::Remove(s(), QStringLiteral("ana"));
    EXPECT_FALSE(DirectoryLinks::IsDirectoryUser(s(), QStringLiteral("ana")));
}

// The presets bind as the person, by a name made from the base; without a
// base there is nothing to make it from.
TEST_F(DirectoryConfigStoreTest, PresetsBindAsThePersonByANameMadeFromTheBase)
{
    // OpenLDAP puts the typed name in front of the whole base. Active Directory joins the DC parts
    // with dots and drops the rest: OU=Staff, DC=corp,DC=example,DC=com gives corp.example.com,
    // the blank after the comma included. A base without DC parts gives an empty template.
    const struct {
        const char *name;
        DirectoryConfig config;
        QString bindTemplate;
    } cases[] = {
        { "OpenLDAP", DirectoryConfig::openLdap(QStringLiteral("dc=example,dc=com")),
            QStringLiteral("uid=%s,ou=people,dc=example,dc=com") },
        { "Active Directory", DirectoryConfig::activeDirectory(QStringLiteral("OU=Staff, DC=corp,DC=example,DC=com")),
            QStringLiteral("%s@corp.example.com") },
        { "no base", DirectoryConfig::openLdap(), QString() },
        { "no domain in the base", DirectoryConfig::activeDirectory(QStringLiteral("o=example")), QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.config.bindTemplate, c.bindTemplate);
        EXPECT_EQ(c.config.bindsAsPerson(), !c.bindTemplate.isEmpty());
        EXPECT_TRUE(c.config.serviceDn.isEmpty());
    }
    // A service account, when there is one, searches first.
    DirectoryConfig both = DirectoryConfig::openLdap(QStringLiteral("dc=example,dc=com"));
    both.serviceDn = QStringLiteral("cn=svc,dc=example,dc=com");
    // The template is still set here, so the service account alone turns binding as the person
    // off.
    EXPECT_FALSE(both.bindsAsPerson());
}

// The typed name is one RDN value of a DN template, whatever it holds; a
// logon name refuses what would name another realm or account.
TEST_F(DirectoryConfigStoreTest, BindNameEscapesOrRefusesTheTypedName)
{
    const QString dn = QStringLiteral("uid=%s,ou=people,dc=example,dc=com");
    const QString upn = QStringLiteral("%s@example.com");
    // One backslash in the string itself: EXAMPLE\%s.
    const QString downLevel = QStringLiteral("EXAMPLE\\%s");
    // In a DN template, characters with a meaning there are escaped: alice,ou=admins becomes
    // alice\,ou\=admins and stays one value. A leading # and a trailing blank are escaped too, and
    // a NUL becomes \00. In a logon name nothing is escaped; @, backslash, slash, control
    // characters and edge blanks make the result empty. An empty name is refused as well, since a
    // bind without a name would not be the person's.
    const struct {
        const char *name;
        QString bindTemplate;
        QString typed;
        QString bindName; // empty: refused
    } cases[] = {
        { "plain", dn, QStringLiteral("alice"), QStringLiteral("uid=alice,ou=people,dc=example,dc=com") },
        { "another RDN", dn, QStringLiteral("alice,ou=admins"),
            QStringLiteral("uid=alice\\,ou\\=admins,ou=people,dc=example,dc=com") },
        { "multi-valued RDN", dn, QStringLiteral("a+cn=b"), QStringLiteral("uid=a\\+cn\\=b,ou=people,dc=example,dc=com") },
        { "quotes, angles, semicolon", dn, QStringLiteral("a\"<b>;c"),
            QStringLiteral("uid=a\\\"\\<b\\>\\;c,ou=people,dc=example,dc=com") },
        { "backslash", dn, QStringLiteral("a\\2c"), QStringLiteral("uid=a\\\\2c,ou=people,dc=example,dc=com") },
        { "edges", dn, QStringLiteral("#a "), QStringLiteral("uid=\\#a\\ ,ou=people,dc=example,dc=com") },
        { "NUL", dn, QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
            QStringLiteral("uid=a\\00b,ou=people,dc=example,dc=com") },
        { "empty", dn, QString(), QString() },
        { "UPN", upn, QStringLiteral("bob"), QStringLiteral("bob@example.com") },
        { "UPN with a realm", upn, QStringLiteral("bob@other.example"), QString() },
        { "UPN with a domain", upn, QStringLiteral("OTHER\\bob"), QString() },
        { "UPN with a slash", upn, QStringLiteral("a/b"), QString() },
        { "UPN with a control character", upn, QStringLiteral("bob\n"), QString() },
        { "UPN with an edge space", upn, QStringLiteral(" bob"), QString() },
        { "down-level", downLevel, QStringLiteral("bob"), QStringLiteral("EXAMPLE\\bob") },
        { "down-level with a realm", downLevel, QStringLiteral("bob@example.com"), QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DirectoryConfig::bindName(c.bindTemplate, c.typed), c.bindName);
    }
}

// The template lives beside the configuration and is stored with it; a
// service password without its account is not kept.
TEST_F(DirectoryConfigStoreTest, BindTemplateIsStoredAndAPasswordWithoutAccountIsNot)
{
    DirectoryConfig c = sample();
    c.bindTemplate = QStringLiteral("%s@example.test");
    DirectoryConfigStore::Save(s(), c);
    EXPECT_TRUE(DirectoryConfigStore::Read(s()) == c);
    // With both a template and a service account stored, the account wins.
    EXPECT_FALSE(DirectoryConfigStore::Read(s()).bindsAsPerson());

    c.serviceDn.clear(); // the password is still in the struct
    DirectoryConfigStore::Save(s(), c);
    const DirectoryConfig read = DirectoryConfigStore::Read(s());
    EXPECT_TRUE(read.bindsAsPerson());
    EXPECT_TRUE(read.servicePassword.isEmpty());
    // Looks at the column itself, because Read could be leaving out a password that is still
    // stored.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT SERVICE_PWD FROM dirconfig")).toString().isEmpty());
    EXPECT_FALSE(DirectoryConfigStore::KeepsServicePassword(s(), read));

    // The account was cleared above, so this saves a configuration with neither account nor
    // template, which Save accepts.
    c.bindTemplate.clear();
    DirectoryConfigStore::Save(s(), c);
    EXPECT_TRUE(DirectoryConfigStore::Read(s()).bindTemplate.isEmpty());
    // The template has a table of its own, and clearing it removes the row instead of leaving an
    // empty one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dirbind")).toInt(), 0);

    // Exactly one %s is required: the first has none, the second two. The third has one but is 257
    // characters long, 7 plus 250, and is refused for its length.
    for (const QString &bad : { QStringLiteral("uid=alice,dc=example,dc=test"), QStringLiteral("%s%s@x"),
             QStringLiteral("uid=%s,") + QString(250, QLatin1Char('d')) }) {
        // Cut to 40 characters so the long template does not flood the failure message.
        SCOPED_TRACE(qPrintable(bad.left(40)));
        DirectoryConfig spoilt = sample();
        spoilt.bindTemplate = bad;
        EXPECT_THROW(DirectoryConfigStore::Save(s(), spoilt), Exception);
    }
}

// A service account's password is readable by whoever holds the table
// password on the file store; that is what the tools warn about.
TEST_F(DirectoryConfigStoreTest, OnlyAFileStoreWithAServicePasswordIsWarnedAbout)
{
    // The tests can run against either kind of store, so the expected answer is worked out from
    // the location. On a server it is false even with a password.
    const bool fileStore = !odb::Store::isServerLocation(s().directory());
    DirectoryConfig c = sample();
    EXPECT_EQ(DirectoryConfigStore::KeepsServicePassword(s(), c), fileStore);
    // The account name stays, so it is the password that decides.
    c.servicePassword.clear();
    EXPECT_FALSE(DirectoryConfigStore::KeepsServicePassword(s(), c));
}

} // namespace
