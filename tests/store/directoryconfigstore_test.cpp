#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "tests/support/modulefixture.h"

#include <functional>

namespace {

class DirectoryConfigStoreTest : public ModuleFixture
{
protected:
    odb::Store &s() { return database->store(); }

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
    c.groups = { c.groups.at(2), c.groups.at(0) };
    c.enabled = false;
    DirectoryConfigStore::Save(s(), c);
    EXPECT_TRUE(DirectoryConfigStore::Read(s()) == c);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dirconfig")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dirgroups")).toInt(), 2);
}

// The service password is kept as the table password is: scrambled, never
// the text itself.
TEST_F(DirectoryConfigStoreTest, ServicePasswordIsNotStoredInTheClear)
{
    DirectoryConfigStore::Save(s(), sample());
    const QString stored = scalar(QStringLiteral("SELECT SERVICE_PWD FROM dirconfig")).toString();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("s3nha")));
    EXPECT_FALSE(QString::fromUtf8(QByteArray::fromHex(stored.toLatin1())).contains(QStringLiteral("s3nha")));
}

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
        EXPECT_FALSE(DirectoryConfigStore::IsEnabled(s()));
    }
}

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
    EXPECT_EQ(all.join(QLatin1Char(' ')), QStringLiteral("uuid-3:ana:ana.silva uuid-2:beto:beto"));
    DirectoryLinks::Remove(s(), QStringLiteral("ana"));
    EXPECT_FALSE(DirectoryLinks::IsDirectoryUser(s(), QStringLiteral("ana")));
}

} // namespace
