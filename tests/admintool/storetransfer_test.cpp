#include "admintoolfixture.h"

#include "admintool/csv.h"
#include "admintool/storeexport.h"
#include "admintool/storeimport.h"
#include "component/rightsexplanation.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/forcedpasswordchange.h"

namespace {

class StoreTransferTest : public AdminToolFixture
{
protected:
    QString exportTo(const QString &name)
    {
        const QString dir = work.filePath(name);
        QString error;
        EXPECT_TRUE(StoreExport::write(TStoreContents::read(db()), dir, &error))
            << qPrintable(error);
        return dir;
    }

    // Every user's explanation from the registry, as one string.
    QString explanations()
    {
        QStringList out;
        for (const auto &u : TStoreContents::read(db()).users) {
            TRightsExplanation e(db(), u.name);
            for (const TItemRight &item : e.explainRegistry())
                out << u.name + QLatin1Char(' ') + item.Name + QLatin1Char('=')
                           + TRightsExplanation::outcomeText(item.Outcome) + QLatin1Char(' ')
                           + item.Reason;
        }
        std::sort(out.begin(), out.end());
        return out.join(QLatin1Char('\n'));
    }

    // The valid input every case of the table below starts from.
    QString validInput(const QString &name)
    {
        const QString dir = work.filePath(name);
        writeFile(dir, QStringLiteral("profiles.csv"),
                  "name,interval_change_pwd,must_change_pwd,hide_disable_menu\r\n"
                  "Balcao,30,1,1\r\n");
        writeFile(dir, QStringLiteral("users.csv"),
                  "name,real_name,profile,active,expires,expiration_date\r\n"
                  "duda,Duda,Balcao,1,0,\r\n"
                  "edu,Edu,,1,1,2030-01-31\r\n");
        writeFile(dir, QStringLiteral("items.csv"), "name,caption\r\nmnuTools,&Tools\r\n");
        writeFile(dir, QStringLiteral("rights.csv"),
                  "owner_kind,owner,item,authorized\r\n"
                  "user,duda,mnuTools,1\r\n"
                  "profile,Balcao,mnuTools,0\r\n");
        return dir;
    }
};

TEST_F(StoreTransferTest, RoundTripIntoAnEmptyStoreGivesTheSameRights)
{
    buildSoundStore();
    const QString dir = exportTo(QStringLiteral("out"));
    const QString rights = rightsByName();
    const QString owners = ownersByName();
    const QString explained = explanations();

    openStore(); // empty: the superuser alone
    TStoreImport import(db());
    ASSERT_TRUE(import.load(dir)) << qPrintable(import.problems().join('\n'));
    const auto passwords = import.apply();
    EXPECT_EQ(passwords.size(), 3);
    EXPECT_EQ(rightsByName(), rights);
    EXPECT_EQ(ownersByName(), owners);
    EXPECT_EQ(explanations(), explained);

    // Exported again, the files are the same bytes.
    const QString again = exportTo(QStringLiteral("again"));
    for (const char *file : {"profiles.csv", "users.csv", "items.csv", "rights.csv"}) {
        QFile a(QDir(dir).filePath(file)), b(QDir(again).filePath(file));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << file;
    }
}

// Names and captions a spreadsheet would run as formulas are exported with
// a leading apostrophe, and the import takes it off: export -> import ->
// export gives the same bytes and the same store.
TEST_F(StoreTransferTest, FormulaLikeValuesAreExportedHarmlessAndComeBackAsTheyWere)
{
    const int profile = addProfile(QStringLiteral("=Caixa"), 1);
    const QList<int> users = {1, addUser(QStringLiteral("+ana"), profile),
                              addUser(QStringLiteral("'@bia"), 0), addUser(QStringLiteral("ok"), 0)};
    const int menu = addItem(QStringLiteral("-mnuX"));
    {
        auto progs = table("progs.DB");
        ASSERT_TRUE(progs->findKey({QStringLiteral("-mnuX")}));
        progs->edit();
        set(*progs, "MENU_CAPTION", QStringLiteral("@SUM(1)"));
        progs->post();
        auto names = table("users.DB");
        ASSERT_TRUE(names->findKey({QStringLiteral("ok")}));
        names->edit();
        set(*names, "REAL_NAME", QStringLiteral("\tTab"));
        names->post();
    }
    for (const int user : users)
        addRight(true, user, menu, user % 2 == 0);
    addRight(false, profile, menu, true);
    const QString dir = exportTo(QStringLiteral("out"));
    const QString rights = rightsByName();
    const QString owners = ownersByName();

    for (const char *file : {"profiles.csv", "users.csv", "items.csv", "rights.csv"}) {
        SCOPED_TRACE(file);
        QFile in(QDir(dir).filePath(QLatin1String(file)));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QList<Csv::Record> records;
        QString error;
        int line = 0;
        ASSERT_TRUE(Csv::parse(in.readAll(), &records, &error, &line)) << qPrintable(error);
        for (const Csv::Record &r : records) {
            for (const QString &field : r.fields)
                EXPECT_FALSE(!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.at(0)))
                    << "line " << r.line << ": " << qPrintable(field);
        }
    }

    openStore();
    TStoreImport import(db());
    ASSERT_TRUE(import.load(dir)) << qPrintable(import.problems().join('\n'));
    import.apply();
    EXPECT_EQ(ownersByName(), owners);
    EXPECT_EQ(rightsByName(), rights);
    const QString again = exportTo(QStringLiteral("again"));
    for (const char *file : {"profiles.csv", "users.csv", "items.csv", "rights.csv"}) {
        QFile a(QDir(dir).filePath(file)), b(QDir(again).filePath(file));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << file;
    }
}

TEST_F(StoreTransferTest, ImportedUsersGetAPasswordAndAnEmptyLastChange)
{
    const QString dir = validInput(QStringLiteral("in"));
    TStoreImport generated(db());
    ASSERT_TRUE(generated.load(dir));
    const auto passwords = generated.apply();
    ASSERT_EQ(passwords.size(), 2);
    auto users = table("users.DB");
    for (const auto &entry : passwords) {
        ASSERT_TRUE(users->findKey({entry.first}));
        EXPECT_EQ(TestPasswords::StoredPassword(admin->database()->store(), entry.first), entry.second);
        EXPECT_GE(entry.second.size(), 12);
        EXPECT_TRUE(users->fieldByName("LAST_PWD_CHANGE")->isNull());
    }
    EXPECT_NE(passwords.at(0).second, passwords.at(1).second);

    openStore();
    TStoreImport given(db());
    ASSERT_TRUE(given.load(dir));
    ASSERT_TRUE(given.setInitialPassword(QStringLiteral("Troque-me1")));
    EXPECT_TRUE(given.apply().isEmpty());
    users = table("users.DB");
    ASSERT_TRUE(users->findKey({QStringLiteral("edu")}));
    EXPECT_EQ(TestPasswords::StoredPassword(admin->database()->store(), QStringLiteral("edu")),
              QStringLiteral("Troque-me1"));
    EXPECT_FALSE(given.setInitialPassword(QString::fromUtf8("senha\xE2\x82\xAC\xE4\xB8\xAD")));
    EXPECT_FALSE(given.setInitialPassword(QString(21, QLatin1Char('x'))));
}

// Every imported user, whatever the password's source, is marked to change
// it at the first login; the users already there are not. A store made
// before the mark's table refuses the import whole until it has the table.
TEST_F(StoreTransferTest, ImportedUsersAreMarkedToChangeThePasswordAtTheFirstLogin)
{
    buildSoundStore();
    odb::Store &s = admin->database()->store();
    s.exec(QStringLiteral("DROP TABLE pwdchange"));
    const QString before = rightsByName() + ownersByName();
    {
        TStoreImport import(db());
        ASSERT_TRUE(import.load(validInput(QStringLiteral("in"))));
        EXPECT_THROW(import.apply(), odb::EDBEngineError);
    }
    EXPECT_EQ(rightsByName() + ownersByName(), before);

    admin->ensureSecurityTables();
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "password from a file" : "generated passwords");
        if (fromFile)
            openStore();
        TStoreImport import(db());
        ASSERT_TRUE(import.load(validInput(QStringLiteral("in"))));
        if (fromFile) {
            ASSERT_TRUE(import.setInitialPassword(QStringLiteral("Troque-1")));
        }
        import.apply();
        QStringList marks;
        for (const auto &u : TStoreContents::read(db()).users) {
            if (ForcedPasswordChange::IsRequired(admin->database()->store(), u.id))
                marks << u.name;
        }
        std::sort(marks.begin(), marks.end());
        EXPECT_EQ(marks.join(QLatin1Char(' ')), QStringLiteral("duda edu"));
    }
}

TEST_F(StoreTransferTest, NewOwnersAndItemsGetEveryRightsRow)
{
    buildSoundStore();
    TStoreImport import(db());
    ASSERT_TRUE(import.load(validInput(QStringLiteral("in"))));
    import.apply();
    // Sound by the tool's own check (covered there): every owner, every item.
    const TStoreContents c = TStoreContents::read(db());
    EXPECT_EQ(c.userRights.size(), c.users.size() * c.items.size());
    EXPECT_EQ(c.profileRights.size(), c.profiles.size() * c.items.size());
    EXPECT_TRUE(rightsByName().contains(QStringLiteral("user duda mnuTools=true")));
    EXPECT_TRUE(rightsByName().contains(QStringLiteral("user edu mnuTools=false")));
    EXPECT_TRUE(rightsByName().contains(QStringLiteral("user ana mnuTools=false")));
    EXPECT_TRUE(rightsByName().contains(QStringLiteral("profile Balcao mnuTools=false")));
    EXPECT_TRUE(rightsByName().contains(QStringLiteral("profile Balcao mnuFile=false")));
}

// The recorded events of the store, oldest first, as "kind detail".
QStringList recordedEvents(odb::Store &store)
{
    QStringList out;
    for (const AuditTrail::Event &e : AuditTrail::Read(store, {}))
        out.prepend(e.kind + QLatin1Char(' ') + e.detail);
    return out;
}

// Every creation and every owner whose rights changed is recorded, with
// the number of items changed, in the import's transaction; the changes
// listed before the import are the events it records.
TEST_F(StoreTransferTest, TheImportRecordsEveryCreationAndEveryRightsChange)
{
    buildSoundStore();
    const QString dir = validInput(QStringLiteral("in"));
    writeFile(dir, QStringLiteral("rights.csv"),
              "owner_kind,owner,item,authorized\r\n"
              "user,duda,mnuTools,1\r\n"
              "profile,Balcao,mnuTools,0\r\n"
              "user,ana,mnuFile,0\r\n"     // was authorized: a change
              "profile,Caixa,mnuFile,0\r\n" // was not: no change
              "user,bia,actNew,\r\n");      // was not authorized, now empty: a change
    odb::Store &s = admin->database()->store();
    const QStringList before = recordedEvents(s);
    TStoreImport import(db());
    ASSERT_TRUE(import.load(dir)) << qPrintable(import.problems().join('\n'));
    const QStringList expected = {
        "profile_created Balcao",
        "user_created duda",
        "user_created edu",
        "registry_changed 1 added, 0 removed",
        "rights_applied profile Balcao: 5 changed", // four items and the new one
        "rights_applied user ana: 1 changed",       // the new item's row changes no right
        "rights_applied user bia: 1 changed",
        "rights_applied user duda: 5 changed",
        "rights_applied user edu: 5 changed",
    };
    EXPECT_EQ(import.changes().join('\n'), expected.join('\n'));
    import.apply();
    EXPECT_EQ(recordedEvents(s).mid(before.size()).join('\n'), expected.join('\n'));
}

// A new user the file gives no rights rows gets its profile's rights (as
// the import leaves the profile), as the new-user dialog gives them; one
// without a profile gets every item refused; one with rows keeps them.
TEST_F(StoreTransferTest, NewUsersWithoutRightsRowsGetTheirProfilesRights)
{
    buildSoundStore();
    const QString dir = work.filePath(QStringLiteral("in"));
    writeFile(dir, QStringLiteral("profiles.csv"),
              "name,interval_change_pwd,must_change_pwd,hide_disable_menu\r\nBalcao,30,1,1\r\n");
    writeFile(dir, QStringLiteral("users.csv"),
              "name,real_name,profile,active,expires,expiration_date\r\n"
              "gil,Gil,Caixa,1,0,\r\n"
              "hil,Hil,Balcao,1,0,\r\n"
              "ivo,Ivo,,1,0,\r\n"
              "jon,Jon,Caixa,1,0,\r\n");
    writeFile(dir, QStringLiteral("items.csv"), "name,caption\r\nmnuTools,&Tools\r\n");
    writeFile(dir, QStringLiteral("rights.csv"),
              "owner_kind,owner,item,authorized\r\n"
              "profile,Caixa,actOpen,1\r\n"
              "profile,Caixa,mnuTools,1\r\n"
              "profile,Balcao,mnuHelp,1\r\n"
              "user,jon,mnuHelp,1\r\n");
    TStoreImport import(db());
    ASSERT_TRUE(import.load(dir)) << qPrintable(import.problems().join('\n'));
    import.apply();

    // Each user's rights against those of the owner they should equal.
    auto rightsOf = [&](const QString &kind, const QString &owner) {
        QStringList out;
        for (const QString &line : rightsByName().split('\n')) {
            if (line.startsWith(kind + QLatin1Char(' ') + owner + QLatin1Char(' ')))
                out << line.mid(kind.size() + owner.size() + 2);
        }
        return out.join(' ');
    };
    EXPECT_EQ(rightsOf("user", "gil"), rightsOf("profile", "Caixa"));
    EXPECT_TRUE(rightsOf("user", "gil").contains("actOpen=true")) << qPrintable(rightsOf("user", "gil"));
    EXPECT_EQ(rightsOf("user", "hil"), rightsOf("profile", "Balcao"));
    EXPECT_EQ(rightsOf("user", "hil"),
              "actNew=false actOpen=false mnuFile=false mnuHelp=true mnuTools=false");
    EXPECT_EQ(rightsOf("user", "ivo"),
              "actNew=false actOpen=false mnuFile=false mnuHelp=false mnuTools=false");
    EXPECT_EQ(rightsOf("user", "jon"),
              "actNew=false actOpen=false mnuFile=false mnuHelp=true mnuTools=false");
}

// An owner with several rows for an item holds the right of the first, in
// table order: the import sets that row and leaves the later ones alone,
// and a right the first row gives already changes nothing.
TEST_F(StoreTransferTest, ARightIsSetOnTheOwnersFirstRowForTheItem)
{
    const int file = addItem(QStringLiteral("mnuFile"));
    const int help = addItem(QStringLiteral("mnuHelp"));
    const int ana = addUser(QStringLiteral("ana"), 0);
    addRight(true, ana, file, true);
    addRight(true, ana, file, false);
    addRight(true, ana, help, false);
    addRight(true, ana, help, true);
    const QString dir = work.filePath(QStringLiteral("in"));
    writeFile(dir, QStringLiteral("rights.csv"),
              "owner_kind,owner,item,authorized\r\n"
              "user,ana,mnuFile,0\r\n"  // the first row says 1: set to 0
              "user,ana,mnuHelp,0\r\n"); // the first row says 0 already
    TStoreImport import(db());
    ASSERT_TRUE(import.load(dir)) << qPrintable(import.problems().join('\n'));
    EXPECT_EQ(import.changes(), QStringList{"rights_applied user ana: 1 changed"});
    import.apply();
    const TStoreContents c = TStoreContents::read(db());
    QStringList rows;
    for (const TStoreContents::Right &r : c.userRights) {
        if (r.ownerId == ana)
            rows << c.itemById(r.menuId)->name + QLatin1Char('=') + r.authorized.toString();
    }
    EXPECT_EQ(rows.join(' '), "mnuFile=false mnuFile=false mnuHelp=false mnuHelp=true");
}

// Each case changes one file of the valid input; every problem is reported
// with file and line, and nothing is written.
TEST_F(StoreTransferTest, ProblemsAreReportedWithTheirLinesAndNothingIsWritten)
{
    buildSoundStore();
    const QString before = rightsByName() + ownersByName();
    struct Case {
        const char *name;
        const char *file;
        QByteArray content;
        QStringList problems;
    } cases[] = {
        {"unknown profile", "users.csv",
         "name,real_name,profile,active,expires,expiration_date\r\n"
         "duda,Duda,Balcao,1,0,\r\nedu,Edu,Nenhum,1,0,\r\n",
         {"users.csv:3: unknown profile \"Nenhum\""}},
        {"duplicate names, in the file and in the store", "users.csv",
         "name,real_name,profile,active,expires,expiration_date\r\n"
         "dup,A,,1,0,\r\ndup,B,,1,0,\r\ncaio,C,,1,0,\r\n",
         {"users.csv:3: duplicate user name \"dup\"", "users.csv:4: duplicate user name \"caio\"",
          "rights.csv:2: unknown user \"duda\""}},
        {"name too long", "users.csv",
         "name,real_name,profile,active,expires,expiration_date\r\n"
         "duda,Duda,Balcao,1,0,\r\nabcdefghijk,B,,1,0,\r\n",
         {"users.csv:3: user name too long (11 characters, at most 10)"}},
        {"unknown item and owner", "rights.csv",
         "owner_kind,owner,item,authorized\r\nuser,duda,mnuTools,1\r\nuser,duda,mnuNada,1\r\n"
         "profile,Outro,mnuFile,1\r\n",
         {"rights.csv:3: unknown item \"mnuNada\"", "rights.csv:4: unknown profile \"Outro\""}},
        {"bad values", "users.csv",
         "name,real_name,profile,active,expires,expiration_date\r\n"
         "duda,Duda,Balcao,sim,0,31/01/2030\r\n\"edu\",\"E\",,1,0\r\n",
         {"users.csv:2: active must be 1 or 0, not \"sim\"",
          "users.csv:2: expiration_date must be yyyy-MM-dd, not \"31/01/2030\"",
          "users.csv:3: 5 columns, expected 6"}},
        {"header", "items.csv", "nome,legenda\r\nmnuTools,Tools\r\n",
         {"items.csv:1: the header must be: name,caption",
          "rights.csv:2: unknown item \"mnuTools\"", "rights.csv:3: unknown item \"mnuTools\""}},
        {"malformed CSV", "profiles.csv",
         "name,interval_change_pwd,must_change_pwd,hide_disable_menu\r\n\"Balcao,30,1,1\r\n",
         {"profiles.csv:2: quoted field not closed", "users.csv:2: unknown profile \"Balcao\"",
          "rights.csv:3: unknown profile \"Balcao\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = validInput(QString::fromLatin1(c.name).replace(' ', '_'));
        writeFile(dir, QLatin1String(c.file), c.content);
        TStoreImport import(db());
        EXPECT_FALSE(import.load(dir));
        EXPECT_EQ(import.problems(), c.problems);
        EXPECT_EQ(rightsByName() + ownersByName(), before);
    }
}

// A failure while writing (here a user another process stored between the
// validation and the write) rolls back what was already written.
TEST_F(StoreTransferTest, AFailureWhileWritingLeavesTheStoreAsItWas)
{
    buildSoundStore();
    TStoreImport import(db());
    ASSERT_TRUE(import.load(validInput(QStringLiteral("in"))));
    addUser(QStringLiteral("edu"), 0); // taken after validation
    const QString before = rightsByName() + ownersByName();
    const QStringList events = recordedEvents(admin->database()->store());
    EXPECT_THROW(import.apply(), odb::EDBEngineError);
    EXPECT_EQ(rightsByName() + ownersByName(), before);
    EXPECT_EQ(recordedEvents(admin->database()->store()), events); // none of its events either
    // The profile, written before the failing user, is gone too.
    EXPECT_FALSE(TStoreContents::read(db()).profileByName(QStringLiteral("Balcao")));
}

} // namespace
