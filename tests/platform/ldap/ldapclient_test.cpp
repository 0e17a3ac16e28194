/*
 * Runs LdapClient against a live slapd that is shared by the suite. The option builders give each
 * test a working StartTLS or ldaps set-up, and a test changes only the field it is about. Two
 * kinds of refusal are kept apart: bind() returns false when a name or password is turned down,
 * while connection and TLS trouble arrives as ELdapError with a kind. Most tests never call
 * connect() themselves, as bind() and search() open the connection when needed.
 */
#include "platform/ldap/ldapclient.h"
#include "platform/ldap/ldapescape.h"
#include "tests/support/directoryserverfixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// One server for the whole suite: starting slapd and making the
// certificates is the slow part.
class LdapClientTest : public WithDirectoryServer<::testing::Test>
{
protected:

    // The base for the other option sets. It leaves startTls and allowPlain at their defaults, so
    // these tests also depend on the defaults being encrypted and strict.
    static LdapClient::Options startTls()
    {
        LdapClient::Options o;
        o.uris = QStringList { server->ldapUri() };
        o.caFile = server->caFile();
        o.timeoutMs = 2000;
        return o;
    }
    static LdapClient::Options ldaps()
    {
        LdapClient::Options o = startTls();
        o.uris = QStringList { server->ldapsUri() };
        o.startTls = false;
        return o;
    }

};

QString uidDn(const char *uid)
{
    return QStringLiteral("uid=%1,ou=people,").arg(QLatin1String(uid)) + TestDirectoryServer::baseDn();
}

// Gives the kind of error that connect() throws. If it connects after all, the failure is recorded
// here and Failed is returned, a kind no caller expects, so the caller's comparison fails too.
ELdapError::Kind connectFailure(const LdapClient::Options &options)
{
    LdapClient client(options);
    try {
        client.connect();
    } catch (const ELdapError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "connected";
    return ELdapError::Kind::Failed;
}

} // namespace

TEST_F(LdapClientTest, BindsOverStartTlsAndLdaps)
{
    for (const auto &options : { startTls(), ldaps() }) {
        SCOPED_TRACE(options.uris.first().toStdString());
        LdapClient client(options);
        EXPECT_TRUE(client.bind(uidDn("alice"), QStringLiteral("alice-pw")));
        // The same client is used again after a good bind, so a refused password must come back as
        // false and not as an exception.
        EXPECT_FALSE(client.bind(uidDn("alice"), QStringLiteral("wrong")));
        EXPECT_FALSE(client.bind(uidDn("nobody"), QStringLiteral("alice-pw")));
    }
}

// A simple bind with a DN and no password is an unauthenticated bind that
// slapd answers with success; the client never sends one.
TEST_F(LdapClientTest, EmptyOrBlankPasswordIsRefusedWithoutAsking)
{
    LdapClient client(startTls());
    for (const QString &password : { QString(), QStringLiteral(""), QStringLiteral("   "), QStringLiteral("\t") }) {
        EXPECT_FALSE(client.bind(uidDn("alice"), password));
    }
    EXPECT_FALSE(client.bind(QString(), QStringLiteral("alice-pw")));
    // Checked last so that it covers every bind above: one attempt that reached the server would
    // have left a connection.
    EXPECT_FALSE(client.isConnected()) << "nothing was sent";
}

TEST_F(LdapClientTest, SearchReturnsEntriesWithLowerCaseAttributeNames)
{
    LdapClient client(startTls());
    const QList<LdapEntry> found = client.search(TestDirectoryServer::baseDn(),
        LdapEscape::filter(QStringLiteral("(&(objectClass=inetOrgPerson)(uid=%s))"), QStringLiteral("alice")),
        { QStringLiteral("displayName"), QStringLiteral("entryUUID") });
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().dn, uidDn("alice"));
    EXPECT_EQ(found.first().text(QStringLiteral("displayName")), QStringLiteral("Alice Andrade"));
    // Requested as entryUUID but read in lower case. A UUID in text form has 36 characters: 32 hex
    // digits and 4 hyphens.
    EXPECT_EQ(found.first().text(QStringLiteral("entryuuid")).size(), 36);
}

// Typed text reaches the filter escaped: it can neither widen the search nor
// pick another person.
TEST_F(LdapClientTest, EscapedNamesMatchOnlyThemselves)
{
    LdapClient client(startTls());
    // Unescaped, "alice)(uid=*" would close the uid term and add a second one that alice also
    // meets, giving 1 instead of 0. "star*" finds the entry whose uid really holds an asterisk,
    // and "dora" shows that a uid shared by two entries returns both.
    const struct {
        const char *typed;
        int found;
    } cases[] = { { "*", 0 }, { "al*", 0 }, { "alice)(uid=*", 0 }, { "star*", 1 }, { "dora", 2 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString filter = LdapEscape::filter(QStringLiteral("(&(objectClass=inetOrgPerson)(uid=%s))"),
            QString::fromUtf8(c.typed));
        EXPECT_EQ(client.search(TestDirectoryServer::baseDn(), filter, { QStringLiteral("uid") }).size(), c.found);
    }
}

TEST_F(LdapClientTest, CertificateChecksRefuseWithTlsFailed)
{
    LdapClient::Options wrongCa = ldaps();
    wrongCa.caFile = server->otherCaFile();
    LdapClient::Options wrongCaStartTls = startTls();
    wrongCaStartTls.caFile = server->otherCaFile();
    LdapClient::Options wrongHost = ldaps();
    // The CA file stays the right one here, so only the host name can make the check fail.
    wrongHost.uris = QStringList { server->ldapsUriByOtherName() };
    EXPECT_EQ(connectFailure(wrongCa), ELdapError::Kind::TlsFailed);
    EXPECT_EQ(connectFailure(wrongCaStartTls), ELdapError::Kind::TlsFailed);
    EXPECT_EQ(connectFailure(wrongHost), ELdapError::Kind::TlsFailed);
}

TEST_F(LdapClientTest, PlainLdapOnlyWhenAllowed)
{
    LdapClient::Options plain = startTls();
    plain.startTls = false;
    EXPECT_EQ(connectFailure(plain), ELdapError::Kind::TlsRequired);
    plain.allowPlain = true;
    LdapClient client(plain);
    EXPECT_TRUE(client.bind(uidDn("bob"), QStringLiteral("bob-pw")));
}

TEST_F(LdapClientTest, FailsOverToTheNextServerOfTheList)
{
    LdapClient::Options options = startTls();
    // Nothing should listen on a free port, so the first address fails and the client must go on
    // to the second, which uri() then reports.
    options.uris.prepend(QStringLiteral("ldap://127.0.0.1:%1").arg(TestDirectoryServer::freePort()));
    LdapClient client(options);
    EXPECT_TRUE(client.bind(uidDn("bob"), QStringLiteral("bob-pw")));
    EXPECT_EQ(client.uri(), server->ldapUri());
}

TEST_F(LdapClientTest, NoServerAnsweringIsUnavailable)
{
    LdapClient::Options options = startTls();
    options.uris = QStringList { QStringLiteral("ldap://127.0.0.1:%1").arg(TestDirectoryServer::freePort()) };
    EXPECT_EQ(connectFailure(options), ELdapError::Kind::Unavailable);
}

// A server that takes the connection and then says nothing: each request
// gives up after the time-out.
TEST_F(LdapClientTest, FrozenServerIsUnavailableWithinTheTimeout)
{
    for (const auto &base : { startTls(), ldaps() }) {
        SCOPED_TRACE(base.uris.first().toStdString());
        LdapClient::Options options = base;
        options.timeoutMs = 500;
        LdapClient client(options);
        // Paused before the first bind, because constructing the client does not connect yet.
        server->pause();
        QElapsedTimer timer;
        timer.start();
        ELdapError::Kind kind = ELdapError::Kind::Failed;
        try {
            client.bind(uidDn("bob"), QStringLiteral("bob-pw"));
            ADD_FAILURE() << "bound";
        } catch (const ELdapError &error) {
            kind = error.kind();
        }
        // Taken before the server resumes, so the time to wake it is not counted.
        const qint64 waited = timer.elapsed();
        server->resume();
        EXPECT_EQ(kind, ELdapError::Kind::Unavailable);
        // Eight times the 500 ms time-out, which leaves room for several requests that each wait
        // it out.
        EXPECT_LT(waited, 4000) << "bounded by the time-out, not by the server";
    }
}
