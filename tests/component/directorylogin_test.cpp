#include "componentfixture.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/directoryauthenticator.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "store/scrambler.h"
#include "store/securitytables.h"
#include "store/tabledefs.h"
#include "store/unknownname.h"
#include "tests/support/directoryserverfixture.h"
#include "texts/catalog.h"

#include <QElapsedTimer>

// Logins against a throwaway OpenLDAP server (testdirectory.ldif), on both
// stores; the server lives for the whole suite, so each test that changes
// a person has a person of its own. Profiles: "Admins" for cn=ostrel-admins, "Staff" for
// cn=ostrel-users, in that order; carol is only in cn=other.
namespace {

const QString Base = TestDirectoryServer::baseDn();

QString peopleDn(const QString &uid) { return QStringLiteral("uid=%1,ou=people,").arg(uid) + Base; }

class DirectoryLoginTest : public WithDirectoryServer<ComponentFixture>
{
protected:
    void SetUp() override
    {
        WithDirectoryServer<ComponentFixture>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        makeComponent();
        menuIds.clear();
        for (const QString &name : allItemNames())
            menuIds.insert(name, addProg(name));
        admins = addProfile(QStringLiteral("Admins"), 2);
        staff = addProfile(QStringLiteral("Staff"), 2);
        grantProfile(admins, { QStringLiteral("actNew"), QStringLiteral("actOpen") });
        grantProfile(staff, { QStringLiteral("actAbout") });
        configure(config());
    }

    void TearDown() override
    {
        if (server)
            server->resume();
        ComponentFixture::TearDown();
    }

    DirectoryConfig config() const
    {
        DirectoryConfig c = DirectoryConfig::openLdap();
        c.enabled = true;
        c.uris = QStringList { server->ldapUri() };
        c.caFile = server->caFile();
        c.baseDn = Base;
        c.serviceDn = QStringLiteral("cn=service,") + Base;
        c.servicePassword = QStringLiteral("service-pw");
        c.timeoutMs = 1000;
        c.groups = { { QStringLiteral("ostrel-admins"), admins },
            { QStringLiteral("cn=ostrel-users,ou=groups,") + Base, staff } };
        return c;
    }
    void configure(const DirectoryConfig &c) { DirectoryConfigStore::Save(Users->tblUsers->database()->store(), c); }

    void grantProfile(int profileId, const QStringList &granted)
    {
        odb::Table *t = Users->tblPAccess;
        for (auto it = menuIds.cbegin(); it != menuIds.cend(); ++it) {
            t->append();
            t->fieldByName(QStringLiteral("PROF_ID"))->setAsInteger(profileId);
            t->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(it.value());
            t->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(granted.contains(it.key()));
            t->post();
        }
    }

    odb::Store &dbStore() { return Users->tblUsers->database()->store(); }

    // "NAME|REAL NAME|profile id|active" of the users row linked to uid's
    // directory entry, or "" when none is.
    QString rowOf(const QString &userName)
    {
        if (!Users->tblUsers->findKey({ userName }))
            return QString();
        return QStringList { userField("USER_NAME")->asString(), userField("REAL_NAME")->asString(),
            QString::number(userField("PROFILE_ID")->asInteger()),
            userField("USER_ACTIVE")->asBoolean() ? QStringLiteral("active") : QStringLiteral("inactive") }
            .join(QLatin1Char('|'));
    }

    // The authorized items of userName, by name.
    QStringList rightsOf(const QString &userName)
    {
        Users->tblUsers->findKey({ userName });
        const int userId = userField("USER_ID")->asInteger();
        QStringList out;
        odb::Statement st(dbStore(), QStringLiteral("SELECT p.MENU_NAME, u.AUTHORIZED FROM UAccess u, Progs p"
                                                    " WHERE u.MENU_ID = p.MENU_ID AND u.USER_ID = ?1"
                                                    " ORDER BY p.MENU_NAME"));
        st.bindAll({ userId });
        int rows = 0;
        while (st.step()) {
            ++rows;
            if (st.value(1, odb::FieldType::Boolean).toBool())
                out << st.value(0, odb::FieldType::String).toString();
        }
        EXPECT_EQ(rows, menuIds.size()) << "one rights row per registered item";
        return out;
    }

    QString lastWarning() const
    {
        const auto &messages = scripted->messages();
        return messages.isEmpty() ? QString() : messages.last().text;
    }

    QList<AuditTrail::Event> events() { return AuditTrail::Read(dbStore(), AuditTrail::Filter()); }

    QMap<QString, int> menuIds;
    int admins = 0;
    int staff = 0;
};

} // namespace

TEST_F(DirectoryLoginTest, FirstLoginCreatesTheRowWithTheFirstMappedProfileAndItsRights)
{
    // alice is in both mapped groups: the first of the list decides.
    ASSERT_TRUE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw"))) << qPrintable(lastWarning());
    EXPECT_EQ(rowOf(QStringLiteral("alice")), QStringLiteral("alice|Alice Andrade|%1|active").arg(admins));
    EXPECT_EQ(rightsOf(QStringLiteral("alice")), (QStringList { QStringLiteral("actNew"), QStringLiteral("actOpen") }));
    EXPECT_EQ(component->User()->UserName, QStringLiteral("alice"));
    EXPECT_EQ(state(QStringLiteral("actNew")), QStringLiteral("E"));
    EXPECT_EQ(state(QStringLiteral("actAbout")), QStringLiteral("D"));
    EXPECT_TRUE(DirectoryLinks::IsDirectoryUser(dbStore(), QStringLiteral("alice")));

    // The group order decides: with the users' group first, alice is staff.
    DirectoryConfig swapped = config();
    std::swap(swapped.groups[0], swapped.groups[1]);
    configure(swapped);
    ASSERT_TRUE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
    EXPECT_EQ(rowOf(QStringLiteral("alice")), QStringLiteral("alice|Alice Andrade|%1|active").arg(staff));
    EXPECT_EQ(rightsOf(QStringLiteral("alice")), QStringList { QStringLiteral("actAbout") });
}

// Given erin logged in once as staff, when the directory puts her in the
// admins' group and renames her, then her next login keeps the same row
// with the new profile, rights and display name.
TEST_F(DirectoryLoginTest, GroupChangeAndRenameFollowTheDirectoryOnTheSameRow)
{
    ASSERT_TRUE(loginAs(QStringLiteral("erin"), QStringLiteral("erin-pw"))) << qPrintable(lastWarning());
    const int userId = component->User()->UserId;
    EXPECT_EQ(rowOf(QStringLiteral("erin")), QStringLiteral("erin|Erin Esteves|%1|active").arg(staff));
    ASSERT_TRUE(server->modify(QStringLiteral("dn: cn=ostrel-admins,ou=groups,%1\nchangetype: modify\n"
                                              "add: member\nmember: %2\n")
                                   .arg(Base, peopleDn(QStringLiteral("erin")))))
        << qPrintable(server->error());
    ASSERT_TRUE(server->modify(QStringLiteral("dn: %1\nchangetype: modrdn\nnewrdn: uid=erinr\ndeleteoldrdn: 1\n")
                                   .arg(peopleDn(QStringLiteral("erin")))))
        << qPrintable(server->error());
    ASSERT_TRUE(server->modify(QStringLiteral("dn: %1\nchangetype: modify\nreplace: displayName\n"
                                              "displayName: Erin Robertson\n")
                                   .arg(peopleDn(QStringLiteral("erinr")))));
    // The group still names the old DN; slapd's groupOfNames is not
    // rewritten on a rename without the refint overlay, so add the new one.
    ASSERT_TRUE(server->modify(QStringLiteral("dn: cn=ostrel-admins,ou=groups,%1\nchangetype: modify\n"
                                              "add: member\nmember: %2\n")
                                   .arg(Base, peopleDn(QStringLiteral("erinr")))));
    ASSERT_TRUE(loginAs(QStringLiteral("erinr"), QStringLiteral("erin-pw"))) << qPrintable(lastWarning());
    EXPECT_EQ(component->User()->UserName, QStringLiteral("erin"));
    EXPECT_EQ(component->User()->UserId, userId);
    EXPECT_EQ(rowOf(QStringLiteral("erin")), QStringLiteral("erin|Erin Robertson|%1|active").arg(admins));
    EXPECT_EQ(rightsOf(QStringLiteral("erin")), (QStringList { QStringLiteral("actNew"), QStringLiteral("actOpen") }));
    EXPECT_EQ(DirectoryLinks::LinkOf(dbStore(), QStringLiteral("erin")).directoryName, QStringLiteral("erinr"));
    EXPECT_FALSE(Users->tblUsers->findKey({ QStringLiteral("erinr") }));
}

TEST_F(DirectoryLoginTest, LongNamesGetUniqueShortNames)
{
    ASSERT_TRUE(loginAs(QStringLiteral("maximiliana.longname"), QStringLiteral("maximiliana.longname-pw")));
    EXPECT_EQ(component->User()->UserName, QStringLiteral("maximilian"));
    ASSERT_TRUE(loginAs(QStringLiteral("maximiliana.longer"), QStringLiteral("maximiliana.longer-pw")));
    EXPECT_EQ(component->User()->UserName, QStringLiteral("maximilia1"));
    // Each keeps its own row at its next login.
    ASSERT_TRUE(loginAs(QStringLiteral("maximiliana.longname"), QStringLiteral("maximiliana.longname-pw")));
    EXPECT_EQ(component->User()->UserName, QStringLiteral("maximilian"));
    EXPECT_EQ(DirectoryLinks::LinkOf(dbStore(), QStringLiteral("maximilia1")).directoryName,
        QStringLiteral("maximiliana.longer"));
}

// Every refusal leaves no users row and says why in the catalog's words.
TEST_F(DirectoryLoginTest, RefusalsCreateNoRow)
{
    ASSERT_TRUE(server->modify(QStringLiteral("dn: %1\nchangetype: modify\ndelete: userPassword\n")
                                   .arg(peopleDn(QStringLiteral("frank"))))); // frank is disabled
    const struct {
        const char *name;
        QString typed;
        QString password;
        int text; // the catalog text of the last message
    } cases[] = {
        { "no mapped group", QStringLiteral("carol"), QStringLiteral("carol-pw"), 40603 },
        { "disabled person", QStringLiteral("frank"), QStringLiteral("frank-pw"), 40002 },
        { "wrong password", QStringLiteral("alice"), QStringLiteral("wrong"), 40002 },
        { "empty password", QStringLiteral("alice"), QString(), 40002 },
        { "blank password", QStringLiteral("alice"), QStringLiteral("  "), 40002 },
        { "wildcard name", QStringLiteral("*"), QStringLiteral("alice-pw"), 40003 },
        { "prefix wildcard", QStringLiteral("ali*"), QStringLiteral("alice-pw"), 40003 },
        { "filter injection", QStringLiteral("x)(uid=alice"), QStringLiteral("alice-pw"), 40003 },
        { "two people found", QStringLiteral("dora"), QStringLiteral("dora-pw"), 40605 },
        { "unknown person", QStringLiteral("nobody"), QStringLiteral("pw"), 40003 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->clear();
        EXPECT_FALSE(loginAs(c.typed, c.password));
        const QString expected = c.text == 40603 || c.text == 40605 ? Catalog::format(c.text, c.typed)
                                                                     : Catalog::text(c.text);
        EXPECT_EQ(lastWarning(), expected);
        EXPECT_TRUE(DirectoryLinks::All(dbStore()).isEmpty());
    }
    // The escaped name "star*" is a person of its own and logs in.
    EXPECT_TRUE(loginAs(QStringLiteral("star*"), QStringLiteral("star-pw"))) << qPrintable(lastWarning());
}

TEST_F(DirectoryLoginTest, StoreUsersAndTheSuperuserStayStoreAccounts)
{
    // storeuser is also a directory person; the store account is not turned
    // into a directory one, and the directory password does not open it.
    addUser(QStringLiteral("storeuser"), QStringLiteral("store-pw"), staff);
    EXPECT_FALSE(loginAs(QStringLiteral("storeuser"), QStringLiteral("storeuser-dir-pw")));
    EXPECT_TRUE(loginAs(QStringLiteral("storeuser"), QStringLiteral("store-pw")));
    EXPECT_FALSE(loginAs(QStringLiteral("master"), QStringLiteral("master-dir-pw")));
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_FALSE(DirectoryLinks::IsDirectoryUser(dbStore(), QStringLiteral("storeuser")));
}

// A directory user's row holds a random store password: with the directory
// gone, no store password lets them in.
TEST_F(DirectoryLoginTest, DirectoryRowsHaveNoUsableStorePassword)
{
    ASSERT_TRUE(loginAs(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    // A reference to no hash at all: nothing verifies against it.
    const QString stored = storedPassword(QStringLiteral("bob")).reference;
    EXPECT_TRUE(PasswordVault::IsReference(stored)) << stored.toStdString();
    EXPECT_NE(storedPassword(QStringLiteral("bob")), QStringLiteral("bob-pw"));
    DirectoryConfig off = config();
    off.enabled = false;
    configure(off);
    for (const QString &guess : { QString(), QStringLiteral("bob-pw"), stored.left(5), stored })
        EXPECT_FALSE(loginAs(QStringLiteral("bob"), guess));
}

TEST_F(DirectoryLoginTest, PasswordChangeAndAgeingAreTheDirectorys)
{
    // Staff must change every day; a directory user is not asked.
    Users->tblProfiles->locate(QStringLiteral("PROF_ID"), { staff });
    Users->tblProfiles->edit();
    Users->tblProfiles->fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->setAsBoolean(true);
    Users->tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->setAsInteger(0);
    Users->tblProfiles->post();
    DialogDriver driver;
    ASSERT_TRUE(loginAs(QStringLiteral("bob"), QStringLiteral("bob-pw"))) << qPrintable(lastWarning());
    EXPECT_EQ(driver.mudaShown(), 0);
    scripted->clear();
    component->ChangeUserPassword();
    EXPECT_EQ(driver.mudaShown(), 0);
    EXPECT_EQ(lastWarning(), Catalog::format(40604, QStringLiteral("bob")));
}

TEST_F(DirectoryLoginTest, CertificateProblemsRefuseWithTheirOwnMessage)
{
    DirectoryConfig wrongCa = config();
    wrongCa.caFile = server->otherCaFile();
    DirectoryConfig wrongHost = config();
    wrongHost.uris = QStringList { server->ldapsUriByOtherName() };
    DirectoryConfig plain = config();
    plain.startTls = false;
    for (const DirectoryConfig &c : { wrongCa, wrongHost, plain }) {
        configure(c);
        scripted->clear();
        EXPECT_FALSE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
        EXPECT_EQ(lastWarning(), Catalog::text(40601));
    }
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
}

TEST_F(DirectoryLoginTest, RefusedServiceAccountIsToldAndRecorded)
{
    DirectoryConfig c = config();
    c.servicePassword = QStringLiteral("not-the-service-pw");
    configure(c);
    EXPECT_FALSE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
    EXPECT_EQ(lastWarning(), Catalog::text(40602));
    const QList<AuditTrail::Event> recorded = events();
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_TRUE(recorded.first().detail.startsWith(QStringLiteral("directory refused the service account")));
    for (const AuditTrail::Event &e : recorded)
        EXPECT_FALSE(e.detail.contains(QStringLiteral("not-the-service-pw")));
}

// A frozen server: the directory login gives up within the time-out, is
// recorded, and store users (the superuser too) still log in.
TEST_F(DirectoryLoginTest, StoppedServerIsBoundedAndStoreUsersStillLogIn)
{
    addUser(QStringLiteral("clerk"), QStringLiteral("clerk-pw"), staff);
    server->pause();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(lastWarning(), Catalog::text(40600));
    EXPECT_TRUE(events().first().detail.startsWith(QStringLiteral("directory unavailable")));
    EXPECT_TRUE(loginAs(QStringLiteral("clerk"), QStringLiteral("clerk-pw")));
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    server->resume();

    // A server nothing listens on: the same words.
    DirectoryConfig gone = config();
    gone.uris = QStringList { QStringLiteral("ldap://localhost:%1").arg(TestDirectoryServer::freePort()) };
    configure(gone);
    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
    EXPECT_EQ(lastWarning(), Catalog::text(40600));
}

// Over kept connections a login sends the person's search and then the
// bind, with the group search alongside the bind; the service account is
// bound once, and people's binds, right or wrong, never unbind it.
TEST_F(DirectoryLoginTest, KeptConnectionsCostASearchThenABindPerLogin)
{
    DirectoryAuthenticator directory(config());
    ASSERT_TRUE(directory.find(QStringLiteral("bob")));
    ASSERT_TRUE(directory.verify(QStringLiteral("bob-pw")));
    for (const char *password : { "wrong", "bob-pw", "bob-pw" }) {
        const int before = directory.requestsSent();
        ASSERT_TRUE(directory.find(QStringLiteral("bob")));
        EXPECT_EQ(directory.verify(QLatin1String(password)), qstrcmp(password, "bob-pw") == 0) << password;
        EXPECT_EQ(directory.requestsSent() - before, 3) << password; // search; bind with the group search
        EXPECT_EQ(DirectoryAuthenticator::profileFor(config(), directory.person().groups), staff) << password;
        EXPECT_EQ(directory.problem(), DirectoryAuthenticator::Problem::None) << password;
    }
}

TEST_F(DirectoryLoginTest, FailedDirectoryLoginsCountTowardsTheLockout)
{
    ASSERT_TRUE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
    scriptLogins({ { QStringLiteral("alice"), QStringLiteral("bad1") }, { QStringLiteral("alice"), QStringLiteral("bad2") },
        { QStringLiteral("alice"), QStringLiteral("bad3") } });
    EXPECT_FALSE(component->Login());
    scriptLogins({ { QStringLiteral("alice"), QStringLiteral("bad4") }, { QStringLiteral("alice"), QStringLiteral("bad5") } });
    EXPECT_FALSE(component->Login());
    // Locked now: the right password is refused too.
    EXPECT_FALSE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw")));
    bool locked = false;
    for (const AuditTrail::Event &e : events())
        locked = locked || (e.kind == AuditTrail::kindCode(AuditTrail::Kind::AccountLocked) && e.userName == QStringLiteral("alice"));
    EXPECT_TRUE(locked);
}

// Binding as the person: the OpenLDAP preset on the test server, no
// service account.
namespace {

class PersonBindLoginTest : public DirectoryLoginTest
{
protected:
    void SetUp() override
    {
        DirectoryLoginTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        configure(personBind());
    }

    DirectoryConfig personBind() const
    {
        DirectoryConfig c = DirectoryConfig::openLdap(Base);
        const DirectoryConfig withService = config();
        c.enabled = true;
        c.uris = withService.uris;
        c.caFile = withService.caFile;
        c.baseDn = Base;
        c.timeoutMs = withService.timeoutMs;
        c.groups = withService.groups;
        return c;
    }

    // Every text value of every table of the store, as stored.
    QStringList everyText()
    {
        QStringList out;
        for (const odb::TableDescriptor &d :
            TableDefs::descriptors(QString()) + SecurityTables::descriptors(QString())) {
            const QString table = d.fileName.section(QLatin1Char('.'), 0, 0);
            if (!dbStore().hasTable(table))
                continue;
            for (const odb::FieldDescriptor &f : d.fields) {
                if (f.type != odb::FieldType::String)
                    continue;
                odb::Statement st(dbStore(), QStringLiteral("SELECT %1 FROM %2").arg(f.name, table));
                while (st.step())
                    if (!st.isNull(0))
                        out << st.raw(0).toString();
            }
        }
        return out;
    }

    // Whether value holds password in any form the store's scrambler makes
    // or reads: plain, scrambled as a table password, scrambled bytes
    // (as text or hexadecimal), or any of these read back.
    static bool holds(const QString &value, const QString &password)
    {
        const QByteArray bytes = Scrambler::ScrambleBytes(password.toUtf8());
        const QStringList forms { password, Scrambler::Scramble(password), QString::fromLatin1(bytes.toHex()),
            Scrambler::BytesToText(bytes) };
        for (const QString &form : forms)
            if (!form.isEmpty() && value.contains(form, Qt::CaseInsensitive))
                return true;
        QStringList readBack;
        try {
            readBack << Scrambler::Unscramble(value);
        } catch (const std::exception &) {
        }
        readBack << QString::fromUtf8(Scrambler::UnscrambleBytes(QByteArray::fromHex(value.toLatin1())))
                 << QString::fromUtf8(Scrambler::UnscrambleBytes(value.toLatin1()));
        for (const QString &text : readBack)
            if (text.contains(password))
                return true;
        return false;
    }

    int failuresOf(const QString &name)
    {
        odb::Statement st(dbStore(), QStringLiteral("SELECT FAILURES FROM accstate WHERE USER_NAME = ?1"));
        st.bindAll({ name });
        return st.step() ? st.value(0, odb::FieldType::Integer).toInt() : 0;
    }
};

} // namespace

// Given a site that kept a service account and moved to the person-bind
// preset, the people log in with the profile of their groups, a wrong
// password is refused and counted, and no form of the service password is
// left anywhere in the store.
TEST_F(PersonBindLoginTest, RightProfileWrongPasswordCountedAndNoServicePasswordKept)
{
    EXPECT_TRUE(DirectoryConfigStore::Read(dbStore()).bindsAsPerson());
    ASSERT_TRUE(loginAs(QStringLiteral("alice"), QStringLiteral("alice-pw"))) << qPrintable(lastWarning());
    EXPECT_EQ(rowOf(QStringLiteral("alice")), QStringLiteral("alice|Alice Andrade|%1|active").arg(admins));
    EXPECT_EQ(rightsOf(QStringLiteral("alice")), (QStringList { QStringLiteral("actNew"), QStringLiteral("actOpen") }));
    ASSERT_TRUE(loginAs(QStringLiteral("bob"), QStringLiteral("bob-pw"))) << qPrintable(lastWarning());
    EXPECT_EQ(rowOf(QStringLiteral("bob")), QStringLiteral("bob|Bob Barros|%1|active").arg(staff));

    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("alice"), QStringLiteral("wrong")));
    EXPECT_EQ(lastWarning(), Catalog::text(40002));
    EXPECT_EQ(failuresOf(QStringLiteral("alice")), 1);
    const QList<AuditTrail::Event> recorded = events();
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_EQ(recorded.first().userName, QStringLiteral("alice"));
    EXPECT_TRUE(recorded.first().detail.startsWith(QStringLiteral("wrong password")));
    // A name that never logged in may be a password typed one box early:
    // nothing keeps its text.
    const QString typedEarly = QStringLiteral("Hunter2-early");
    EXPECT_FALSE(loginAs(typedEarly, QStringLiteral("alice-pw")));
    EXPECT_TRUE(UnknownName::isDigest(events().first().userName)) << qPrintable(events().first().userName);
    for (const QString &value : everyText())
        EXPECT_FALSE(value.contains(typedEarly)) << qPrintable(value);
    // carol binds, but her groups map to no profile.
    EXPECT_FALSE(loginAs(QStringLiteral("carol"), QStringLiteral("carol-pw")));
    EXPECT_EQ(lastWarning(), Catalog::format(40603, QStringLiteral("carol")));

    const QStringList texts = everyText();
    EXPECT_GT(texts.size(), 20);
    for (const QString &value : texts)
        EXPECT_FALSE(holds(value, QStringLiteral("service-pw"))) << qPrintable(value);
    // The check itself finds the password while the service account is kept.
    configure(config());
    bool found = false;
    for (const QString &value : everyText())
        found = found || holds(value, QStringLiteral("service-pw"));
    EXPECT_TRUE(found);
}

// A long directory name counts its failures under the row it logged in to,
// as with a service account.
TEST_F(PersonBindLoginTest, FailuresOfALongNameCountUnderItsRow)
{
    ASSERT_TRUE(loginAs(QStringLiteral("maximiliana.longname"), QStringLiteral("maximiliana.longname-pw")));
    EXPECT_EQ(component->User()->UserName, QStringLiteral("maximilian"));
    EXPECT_FALSE(loginAs(QStringLiteral("maximiliana.longname"), QStringLiteral("wrong")));
    EXPECT_EQ(failuresOf(QStringLiteral("maximilian")), 1);
}

// The typed name is one RDN value of the bind DN: with people straight
// under the base in the template, "alice,ou=people" would otherwise be
// alice's own DN.
TEST_F(PersonBindLoginTest, NameWithDnSpecialCharactersCannotNameAnotherEntry)
{
    DirectoryConfig flat = personBind();
    flat.bindTemplate = QStringLiteral("uid=%s,") + Base;
    DirectoryAuthenticator directory(flat);
    ASSERT_TRUE(directory.find(QStringLiteral("alice,ou=people")));
    EXPECT_FALSE(directory.verify(QStringLiteral("alice-pw")));
    EXPECT_EQ(directory.requestsSent(), 1); // the refused bind, and nothing read
    EXPECT_EQ(directory.problem(), DirectoryAuthenticator::Problem::None);
    configure(flat);
    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("alice,ou=people"), QStringLiteral("alice-pw")));
    EXPECT_EQ(lastWarning(), Catalog::text(40002));
    EXPECT_TRUE(DirectoryLinks::All(dbStore()).isEmpty());

    // A person whose name holds those characters logs in by that name.
    const QString uid = QStringLiteral("o,brien+\"x\"");
    const QString dn = QStringLiteral("uid=o\\,brien\\+\\\"x\\\",ou=people,") + Base;
    ASSERT_TRUE(server->modify(QStringLiteral("dn: %1\nchangetype: add\nobjectClass: inetOrgPerson\nuid: %2\n"
                                              "cn: Owen Brien\nsn: Brien\nuserPassword: obrien-pw\n\n"
                                              "dn: cn=ostrel-users,ou=groups,%3\nchangetype: modify\nadd: member\n"
                                              "member: %1\n")
                                   .arg(dn, uid, Base)))
        << qPrintable(server->error());
    configure(personBind());
    ASSERT_TRUE(loginAs(uid, QStringLiteral("obrien-pw"))) << qPrintable(lastWarning());
    EXPECT_EQ(DirectoryLinks::LinkOf(dbStore(), component->User()->UserName).directoryName, uid);
}

// Over the kept connection a login is the person's bind and then the
// entry and group searches together: two round trips.
TEST_F(PersonBindLoginTest, KeptConnectionCostsABindThenTheTwoSearches)
{
    DirectoryAuthenticator directory(personBind());
    for (const char *password : { "bob-pw", "wrong", "bob-pw" }) {
        const bool right = qstrcmp(password, "bob-pw") == 0;
        const int before = directory.requestsSent();
        ASSERT_TRUE(directory.find(QStringLiteral("bob")));
        EXPECT_EQ(directory.requestsSent(), before) << "nothing is asked before the password";
        EXPECT_EQ(directory.verify(QLatin1String(password)), right) << password;
        EXPECT_EQ(directory.requestsSent() - before, right ? 3 : 1) << password;
        if (right) {
            EXPECT_EQ(directory.person().dn, peopleDn(QStringLiteral("bob")));
            EXPECT_EQ(DirectoryAuthenticator::profileFor(personBind(), directory.person().groups), staff);
        }
        EXPECT_EQ(directory.problem(), DirectoryAuthenticator::Problem::None) << password;
    }
}

// The failover, TLS and time-out rules hold for the person's bind.
TEST_F(PersonBindLoginTest, FailoverTlsAndTimeOutHoldForThePersonsBind)
{
    DirectoryConfig failover = personBind();
    failover.uris = QStringList { QStringLiteral("ldap://localhost:%1").arg(TestDirectoryServer::freePort()),
        server->ldapUri() };
    configure(failover);
    EXPECT_TRUE(loginAs(QStringLiteral("bob"), QStringLiteral("bob-pw"))) << qPrintable(lastWarning());

    DirectoryConfig wrongCa = personBind();
    wrongCa.caFile = server->otherCaFile();
    configure(wrongCa);
    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    EXPECT_EQ(lastWarning(), Catalog::text(40601));

    configure(personBind());
    server->pause();
    QElapsedTimer timer;
    timer.start();
    scripted->clear();
    EXPECT_FALSE(loginAs(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(lastWarning(), Catalog::text(40600));
    server->resume();
}
