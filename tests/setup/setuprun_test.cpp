/*
 * Runs the store creation of the setup program from end to end and checks its outcome, its
 * messages and what is left on disk or on the server. Most tests go through SetupRunTest::run(),
 * which builds a new SetupRun around the fixture's database and users table, then read the store
 * back with the helpers of SetupFixture. Answers to questions must be scripted before the run that
 * asks them, and messages pile up until scripted->clear(). Tests that only make sense for a
 * directory or only for a server skip themselves in the other kind of run.
 */
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "setup/Maketbls.h"
#include "setup/setuprun.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/securitytables.h"
#include "store/tabledefs.h"
#include "tests/setup/setupfixture.h"
#include "tests/support/tempstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Compared with firstLines() and not with the whole text, because a file store's message goes on
// after a line break.
const QString Success = QStringLiteral("Tabelas criadas com sucesso.");

QString cannotOpen(const QString &dir)
{
    // Both %1 markers are filled by the single arg() call, which replaces each occurrence of the
    // lowest-numbered marker.
    return QStringLiteral("Não foi possível abrir as tabelas em %1/Cannot open the tables in %1.")
        .arg(odb::Store::displayName(dir));
}
// The superuser's row as rows() prints it: two fields holding "master", the password, the id 1 and
// five nulls. The "pwd" appears only if rows() is given the password the row really keeps; with
// another one the field prints "?" and the comparison fails.
const QString MasterRow = QStringLiteral("master|master|pwd|1|-|-|-|-|-;");

QStringList allTables()
{
    // Order and letter case both count: tables() returns the file names as the descriptors spell
    // them, in descriptor order, and the tests compare the lists as they are.
    return { QStringLiteral("users.DB"), QStringLiteral("paccess.db"),
        QStringLiteral("profiles.DB"), QStringLiteral("progs.DB"), QStringLiteral("uaccess.db"),
        QStringLiteral("history.db") };
}

class SetupRunTest : public SetupFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, since it installs the dialog service the runs talk to.
        SetupFixture::SetUp();
        static int counter = 0;
        // The counter gives each test's database a name of its own in the process, since tables
        // look their database up by name.
        db.setDatabaseName(QStringLiteral("SetupRunTest%1").arg(++counter));
        db.setDriverName(QStringLiteral("STANDARD"));
    }

    // One creation run as the window makes it, with a known superuser password.
    SetupRun::Outcome run(const QString &dir, const QString &password,
        const QString &master = QStringLiteral("Bq7#xLm2p"))
    {
        // A new SetupRun each time, so nothing is carried from one run to the next but the
        // database, the table and the store itself.
        SetupRun setup(db, tblUsers);
        setup.setSuperuserPassword(master);
        // Null means that no old password was given. The test is isNull() and not isEmpty(), so an
        // empty but non-null string would still be handed over.
        if (!oldPassword.isNull())
            setup.setOldPassword(oldPassword);
        return setup.run(dir, password);
    }

    // Declared before tblUsers, so that the table is destroyed before the database it belongs to.
    odb::Database db;
    odb::Table tblUsers;
    // Read by run() only; a test that builds its own SetupRun has to pass an old password itself.
    QString oldPassword;
};

// No answer is scripted here: the refusal has to come before the question about creating the
// directory, so the one message is an error with an OK button.
TEST_F(SetupRunTest, InputsAreRefusedBeforeAnythingIsCreated)
{
    struct Case {
        const char *name;
        QString dir;
        QString password;
        QString master;
        QString message;
    };
    // A directory that is not there yet; on a server, a location with no store.
    const QString missing
        = TestLocation::onServer() ? newLocation() : path(QStringLiteral("new/dir"));
    // Each case spoils one input and keeps the other two valid, so the message can only come from
    // that input. Limits are tried one step outside: 32 characters where 31 fit, 21 where 20 fit,
    // 7 where 8 are needed. In the Windows-1252 case "senha" takes positions 1 to 5, so the
    // foreign character is reported at 6. RETSAM is "master" backwards and in capitals, so the
    // name check has to see through both.
    const Case cases[] = {
        { "empty directory box", QString(), QStringLiteral("pw"), QStringLiteral("Bq7#xLm2p"),
            QStringLiteral("Falta diretório/Missing Directory.") },
        { "empty password", missing, QString(), QStringLiteral("Bq7#xLm2p"),
            QStringLiteral("Falta Password/Missing Password.") },
        { "password of blanks", missing, QStringLiteral("   "), QStringLiteral("Bq7#xLm2p"),
            QStringLiteral("Falta Password/Missing Password.") },
        { "table password of 32 characters", missing, QString(32, QLatin1Char('p')),
            QStringLiteral("Bq7#xLm2p"),
            QStringLiteral(
                "Password para tabela muito longa: no máximo 31 caracteres/Password too long.") },
        { "table password without Windows-1252 byte", missing, QStringLiteral("senha\u4E2D"),
            QStringLiteral("Bq7#xLm2p"),
            QStringLiteral(
                "Password para tabela inválida. O texto tem um caractere que não existe no "
                "código Windows-1252 (ANSI), na posição 6.") },
        { "superuser password of 21 characters", missing, QStringLiteral("pw"),
            QString(21, QLatin1Char('m')),
            QStringLiteral("Senha do usuário master muito longa: no máximo 20 caracteres/Password "
                           "too long.") },
        { "empty superuser password", missing, QStringLiteral("pw"), QLatin1String(""),
            QStringLiteral("Falta a senha do usuário master/Missing master password.") },
        // The superuser's password meets the default password policy.
        { "superuser password of 7 characters", missing, QStringLiteral("pw"),
            QStringLiteral("Bq7#xLm"),
            QStringLiteral("Senha do usuário master curta demais: use pelo menos 8 "
                           "caracteres/Master password too short: use at least 8 characters.") },
        { "superuser password holding its name", missing, QStringLiteral("pw"),
            QStringLiteral("RETSAM#2024"),
            QStringLiteral("Senha do usuário master contém o nome do usuário/"
                           "Master password contains the user name.") },
        { "superuser password from the dictionary", missing, QStringLiteral("pw"),
            QStringLiteral("password1"),
            QStringLiteral("Senha do usuário master baseada em uma palavra do dicionário/"
                           "Master password based on a dictionary word.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the case before would otherwise add to the count below.
        scripted->clear();
        EXPECT_EQ(run(c.dir, c.password, c.master), SetupRun::Outcome::Refused);
        // ASSERT, because the lines below index the first message and would read past the end of
        // an empty list.
        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Error);
        EXPECT_EQ(scripted->messages().at(0).buttons, MbOk);
        EXPECT_EQ(scripted->texts().at(0), c.message);
        // The parent "new" is looked for and not "new/dir", so a half-made path is noticed too.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("new"))));
        EXPECT_FALSE(hasStore(missing, QStringLiteral("pw")));
    }
}

TEST_F(SetupRunTest, ANewStoreStartsWithTheDefaultPasswordPolicy)
{
    const QString dir = newLocation();
    scripted->answerMessages({ MbYes });
    ASSERT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Created);
    // POLICY_ID, MIN_LENGTH, MIN_CLASSES, MAX_REPEAT, DICT_CHECK, USER_CHECK,
    // PROFILE_MIN, CHANGE_STRICTER, then the words and the time.
    const QString policy = rows(dir, QStringLiteral("pw"), QStringLiteral("pwdpolicy.db"), QString());
    // Read against the columns above: policy 1, at least 8 characters, 1 class, no repeat limit
    // value but 0, dictionary and user checks on, the last two 0. Only the start is compared
    // because the time at the end differs from run to run.
    EXPECT_TRUE(policy.startsWith(QStringLiteral("1|8|1|0|1|1|0|0|"))) << qPrintable(policy);
    // rows() ends each row with one ";", so this asks for a single policy row.
    EXPECT_EQ(policy.count(QLatin1Char(';')), 1);
}

// A directory of blanks is not taken for a missing one, unlike a password of blanks; it goes on to
// the question whether to create it.
TEST_F(SetupRunTest, DirectoryOfBlanksPassesTheFirstTest)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a directory's question";
    // No keeps the run from making a directory named with blanks under the working directory.
    scripted->answerMessages({ MbNo });
    EXPECT_EQ(run(QStringLiteral("   "), QStringLiteral("pw")), SetupRun::Outcome::Refused);
    ASSERT_EQ(scripted->messages().size(), 1);
    EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Warning);
    EXPECT_EQ(scripted->messages().at(0).buttons, MbYes | MbNo);
    // The three blanks of the name stand between the message's own two, which makes five in a row.
    EXPECT_EQ(
        scripted->texts().at(0), QStringLiteral("Diretório     não existe, criar diretório?"));
}

TEST_F(SetupRunTest, NoToTheDirectoryQuestionCreatesNothing)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a directory's question";
    // Neither a nor a/b exists, so the check at the end also shows that no parent was made before
    // the question was answered.
    const QString dir = path(QStringLiteral("a/b"));
    scripted->answerMessages({ MbNo });
    EXPECT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Refused);
    // The whole list is compared: after a No there must be no further message, not even an error.
    EXPECT_EQ(scripted->texts(),
        QStringList {
            QStringLiteral("Diretório ") + dir + QStringLiteral(" não existe, criar diretório?") });
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a"))));
}

TEST_F(SetupRunTest, EmptyDirectoryGetsSixTablesAndTheSuperuser)
{
    const QString dir = newLocation();
    // No answer is scripted, since the location is already there and nothing has to be asked; the
    // only message is the success.
    EXPECT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Created);
    EXPECT_EQ(firstLines(), QStringList { Success });
    EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Information);
    // The count says that the busy cursor was shown at least once, the depth that each showing was
    // ended.
    EXPECT_GE(scripted->busyCount(), 1);
    EXPECT_EQ(scripted->busyDepth(), 0);
    EXPECT_EQ(tables(dir, QStringLiteral("pw")), allTables());
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), QStringLiteral("Bq7#xLm2p")),
        MasterRow);
    // mid(1) leaves out users.DB, the first of the list and the only one of the six that starts
    // with a row.
    for (const QString &file : allTables().mid(1))
        EXPECT_EQ(rows(dir, QStringLiteral("pw"), file), QString()) << file.toStdString();
    // The run works on the caller's table object but must not leave it open in a store it has just
    // built.
    EXPECT_FALSE(tblUsers.isOpen());
}

// Each table as the store lays it out: its fields (name, type and size of
// text), its key, and the indexes the store keeps for it; one line a table.
QStringList layout(const QString &dir, const QString &plainPassword)
{
    // The store is opened afresh, so what is read is what was written to it and not the state of
    // the run's own connection.
    std::unique_ptr<odb::Store> store
        = odb::Store::open(dir, { Scrambler::Scramble(plainPassword) });
    QStringList lines;
    // The same two lists in the same order as in declaredLayout(), since the results are compared
    // line by line.
    for (const odb::TableDescriptor &descriptor :
        TableDefs::descriptors(QString()) + SecurityTables::descriptors(QString())) {
        const QString name = QFileInfo(descriptor.fileName).completeBaseName();
        // A missing table gives a line of its own, so the comparison names it; asking for its
        // schema is skipped.
        if (!store->hasTable(name)) {
            lines << name + QStringLiteral(" missing");
            continue;
        }
        const odb::TableSchema &schema = store->schema(name);
        QStringList fields;
        // The size is printed only when it is not 0, while declaredLayout() prints it for String
        // fields only. The two agree as long as the store reports a size for text and 0 for other
        // types.
        for (const odb::ColumnInfo &column : schema.columns)
            fields << column.name + QLatin1Char(' ') + QString::number(int(column.type))
                    + (column.size ? QLatin1Char('(') + QString::number(column.size) + QLatin1Char(')')
                                   : QString());
        QStringList indexes;
        // The store is asked for each index by name, so all three prefixes are tried for every
        // table: a keyed table that also had an ix1_ index would show it here and differ from the
        // declaration. The order pk_, ix1_, ix2_ and then the lookup indexes has to stay that of
        // declaredLayout().
        for (const QString &index : { QStringLiteral("pk_"), QStringLiteral("ix1_"),
                 QStringLiteral("ix2_") }) {
            if (store->hasIndex(index + name))
                indexes << index + name;
        }
        for (const QStringList &fieldsOfIndex : descriptor.lookupIndexes) {
            const QString index = odb::Store::lookupIndexName(name, fieldsOfIndex);
            if (store->hasIndex(index))
                indexes << index;
        }
        lines << name + QStringLiteral(" [") + fields.join(QLatin1Char(','))
                + QStringLiteral("] key ") + schema.primaryKey.join(QLatin1Char(','))
                + QStringLiteral(" indexes ") + indexes.join(QLatin1Char(','));
    }
    return lines;
}

// The same layout as the descriptors declare it.
QStringList declaredLayout()
{
    QStringList lines;
    for (const odb::TableDescriptor &descriptor :
        TableDefs::descriptors(QString()) + SecurityTables::descriptors(QString())) {
        const QString name = QFileInfo(descriptor.fileName).completeBaseName();
        QStringList fields;
        // Types are printed as their numbers, as layout() does; a text field of size 20 ends in
        // "(20)".
        for (const odb::FieldDescriptor &field : descriptor.fields)
            fields << field.name + QLatin1Char(' ') + QString::number(int(field.type))
                    + (field.type == odb::FieldType::String
                              ? QLatin1Char('(') + QString::number(field.size) + QLatin1Char(')')
                              : QString());
        // A keyless table is looked up by its first two fields, and by its
        // second one alone.
        QStringList indexes;
        // A table has either the key index or the two ix ones, never both.
        if (!descriptor.primaryKey.isEmpty())
            indexes << QStringLiteral("pk_") + name;
        else
            indexes << QStringLiteral("ix1_") + name << QStringLiteral("ix2_") + name;
        for (const QStringList &fieldsOfIndex : descriptor.lookupIndexes)
            indexes << odb::Store::lookupIndexName(name, fieldsOfIndex);
        lines << name + QStringLiteral(" [") + fields.join(QLatin1Char(','))
                + QStringLiteral("] key ") + descriptor.primaryKey.join(QLatin1Char(','))
                + QStringLiteral(" indexes ") + indexes.join(QLatin1Char(','));
    }
    return lines;
}

// The second round runs on the store the first one made, so it takes the rebuild path; a field,
// key or index lost while tables are rebuilt shows only there.
TEST_F(SetupRunTest, EveryTableHasItsFieldsKeyAndIndexesAfterCreationAndRebuild)
{
    const QString dir = newLocation();
    const QStringList declared = declaredLayout();
    for (const char *round : { "created", "rebuilt" }) {
        SCOPED_TRACE(round);
        ASSERT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Created);
        EXPECT_EQ(layout(dir, QStringLiteral("pw")), declared);
    }
}

TEST_F(SetupRunTest, SuperuserPasswordWhoseScrambledFormHoldsZeroIsKeptWhole)
{
    // "Z" is the seed's high byte, so the first scrambled byte is 0.
    const QString master = QStringLiteral("Zq7#kLm2x");
    // Checks the premise: if the scrambler no longer gave 0 here, the rest would pass without
    // testing anything.
    ASSERT_EQ(Scrambler::Scramble(master).at(0).unicode(), 0);
    const QString dir = newLocation();
    EXPECT_EQ(run(dir, QStringLiteral("pw"), master), SetupRun::Outcome::Created);
    // The row prints "pwd" only if the whole password matches, so a value cut at its 0 character
    // would show up as "?".
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), master), MasterRow);
}

// A password of printable characters, length characters long, whose
// scrambled form holds a 0 byte at index at.
QString passwordWithZeroAt(int at, int length)
{
    // Mixed characters, so that the password policy accepts the result.
    static const QString mixed = QStringLiteral("Kq7#Vm2!Zx9$Lp4&Rw8@Tn3%Hb6*Jc5^");
    static const QString tail = QStringLiteral("Wq3$Ln8!Pz5#Gd2+");
    // The character that scrambles to 0 depends on what stands before it, and for some prefixes it
    // is not printable. So up to 676 prefixes are tried. With at 0 the prefix is empty and each
    // seed repeats the same search.
    for (int seed = 0; seed < 26 * 26; ++seed) {
        QString prefix;
        // The seed picks both the start and the step in mixed. For at 3, seed 0 gives indexes 0,
        // 1, 2 and so "Kq7"; seed 27 has step 2 and gives 27, 29, 31, so "*c^".
        for (int i = 0; i < at; ++i)
            prefix += mixed.at((seed + i * (seed / 26 + 1)) % mixed.size());
        // Starts after the blank and runs through the byte range, turning each byte into its
        // character; unprintable ones are skipped because the password has to be one a user could
        // type.
        for (int byte = 0x21; byte < 0x100; ++byte) {
            const QChar c = Scrambler::FromAnsi(QByteArray(1, char(byte))).at(0);
            if (!c.isPrint() || c.isSpace())
                continue;
            const QString candidate = prefix + c;
            // The candidate is tested before the tail is added, which relies on later characters
            // not changing the scrambled ones before them. The tail then fills up to length: at 3
            // and length 9 it adds 5 characters, "Wq3$L". The length must be greater than at, and
            // at most 16 characters can be added.
            if (Scrambler::Scramble(candidate).at(at).unicode() == 0)
                return candidate + tail.left(length - at - 1);
        }
    }
    // Nothing found: the null string has size 0, so the caller's check of the length stops the
    // test.
    return QString();
}

TEST_F(SetupRunTest, PasswordsWhoseScrambledFormHoldsZeroSurviveTwoRebuilds)
{
    struct Case {
        const char *name;
        int at;
        int length;
    };
    // The 0 stands at the start, inside and at the very end, where a cut would lose everything,
    // the rest, or just the last character.
    const Case cases[] = { { "0 first", 0, 8 }, { "0 in the middle", 3, 9 }, { "0 last", 7, 8 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString master = passwordWithZeroAt(c.at, c.length);
        ASSERT_EQ(master.size(), c.length);
        // Checked on the finished password, since the search looked only at the part up to the 0.
        ASSERT_EQ(Scrambler::Scramble(master).at(c.at).unicode(), 0);
        // A second history row equal to the first up to its 0 byte: cut at
        // the 0, the two would collide on the history key.
        const QString older = master.left(c.at + 1) + QStringLiteral("Qz");
        const QString pw = QStringLiteral("pw");
        const QString dir = newLocation(pw);
        ASSERT_EQ(run(dir, pw, master), SetupRun::Outcome::Created);
        // Written already scrambled, as the store kept passwords before hashing. Both rows have
        // the same user, so only the password tells them apart.
        for (const QString &old : { master, older })
            addRow(dir, pw, QStringLiteral("history.db"),
                { { QStringLiteral("USER_ID"), 1 },
                    { QStringLiteral("USER_PWD"), Scrambler::Scramble(old) } });
        const QString history = rows(dir, pw, QStringLiteral("history.db"), master);
        // One "pwd" and not two: the row of the other password prints "?". Two would mean that the
        // rows can't be told apart beyond the 0.
        ASSERT_EQ(history.count(QStringLiteral("|pwd|")), 1);

        // The runs bring another superuser password, which must not be taken, because the row is
        // already there; the check below still expects the first one.
        for (int round = 0; round < 2; ++round)
            ASSERT_EQ(run(dir, pw, QStringLiteral("Zr4!tWk8n")), SetupRun::Outcome::Created);
        EXPECT_EQ(rows(dir, pw, QStringLiteral("users.DB"), master), MasterRow);
        // rows() prints "pwd" for a hash reference and for a scrambled value alike, so this
        // comparison holds whichever of the two forms a row has.
        EXPECT_EQ(rows(dir, pw, QStringLiteral("history.db"), master), history);
        EXPECT_TRUE(rows(dir, pw, QStringLiteral("history.db"), older).contains(QStringLiteral("|pwd|")));
    }
}

// A new store keeps the superuser's password as a hash and is marked so; a
// store of the previous release (scrambled passwords, no mark) has every
// password hashed by the setup program's run, once.
TEST_F(SetupRunTest, NewStoreIsHashedAndAnOldOneIsConvertedByTheRun)
{
    const QString pw = QStringLiteral("pw");
    const QString master = QStringLiteral("Bq7#xLm2p");
    const QString dir = newLocation(pw);
    ASSERT_EQ(run(dir, pw, master), SetupRun::Outcome::Created);
    // Returns the single number of a COUNT query, or -1 if there is no row, which no real count
    // can equal.
    auto count = [&](odb::Store &store, const char *sql) {
        odb::Statement st(store, QLatin1String(sql));
        return st.step() ? int(st.int64(0)) : -1;
    };
    {
        // The block closes this store before the runs below open it themselves.
        std::unique_ptr<odb::Store> store = odb::Store::open(dir, { Scrambler::Scramble(pw) });
        EXPECT_TRUE(PasswordVault::IsConverted(*store));
        EXPECT_EQ(count(*store, "SELECT COUNT(*) FROM pwdhash"), 1);
        // Made old: the superuser's password scrambled, a user and a history
        // row beside it, no hash and no mark.
        store->write([&] {
            // The hashes and the mark go first. The UPDATE has no WHERE and so must come before
            // joe is inserted: at that point the superuser's row is the only one, and later it
            // would give joe the same password.
            store->exec(QStringLiteral("DELETE FROM pwdhash"));
            store->exec(QStringLiteral("DELETE FROM sitepol"));
            odb::Statement upd(*store, QStringLiteral("UPDATE users SET USER_PWD = ?1"));
            upd.bindAll({ Scrambler::Scramble(master) });
            upd.step();
            odb::Statement user(*store, QStringLiteral("INSERT INTO users (USER_NAME, USER_PWD, USER_ID) VALUES ('joe', ?1, 2)"));
            user.bindAll({ Scrambler::Scramble(QStringLiteral("joe-pw")) });
            user.step();
            odb::Statement old(*store, QStringLiteral("INSERT INTO history (USER_ID, USER_PWD) VALUES (2, ?1)"));
            old.bindAll({ Scrambler::Scramble(QStringLiteral("joe-old")) });
            old.step();
        });
    }
    // The first round converts the passwords; the second finds them converted and has to leave
    // them alone.
    for (int round = 0; round < 2; ++round)
        ASSERT_EQ(run(dir, pw, master), SetupRun::Outcome::Created);
    // contains() and not equality, because joe's row now stands in the same table and prints "?"
    // for this password.
    EXPECT_TRUE(rows(dir, pw, QStringLiteral("users.DB"), master).contains(MasterRow));
    EXPECT_TRUE(rows(dir, pw, QStringLiteral("users.DB"), QStringLiteral("joe-pw")).contains(QStringLiteral("joe|-|pwd|")));
    EXPECT_TRUE(rows(dir, pw, QStringLiteral("history.db"), QStringLiteral("joe-old")).contains(QStringLiteral("|pwd|")));
    std::unique_ptr<odb::Store> store = odb::Store::open(dir, { Scrambler::Scramble(pw) });
    // One hash each for the superuser, joe and joe's history row. A second conversion would show
    // as a higher number or as a second event below.
    EXPECT_EQ(count(*store, "SELECT COUNT(*) FROM pwdhash"), 3);
    EXPECT_EQ(count(*store, "SELECT COUNT(*) FROM events WHERE KIND = 'passwords_converted'"), 1);
}

TEST_F(SetupRunTest, MissingDirectoryIsCreatedWithItsParentsOnYes)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a directory's creation";
    // None of the three levels exists, so one Yes has to cover the parents as well.
    const QString dir = path(QStringLiteral("x/y/z"));
    scripted->answerMessages({ MbYes });
    EXPECT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Created);
    // The last message, since the question about the directory comes before it.
    EXPECT_EQ(firstLines().last(), Success);
    EXPECT_EQ(tables(dir, QStringLiteral("pw")).size(), 6);
}

// The folder and the store file are for the people who share them (the
// owner and the group), never for everyone, whatever umask the program
// runs under; the success message says so.
TEST_F(SetupRunTest, FolderAndFileAreForOwnerAndGroupWhateverTheUmask)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a folder's and a file's modes";
    struct Case {
        const char *name;
        mode_t umask;
    };
    // Masks the file type away and keeps the permission bits with setuid, setgid and sticky. If
    // stat fails, the expectation fails and the zeroed struct gives mode 0.
    const auto modeOf = [](const QString &p) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(p).constData(), &info), 0) << qPrintable(p);
        return unsigned(info.st_mode) & 07777u;
    };
    // Umask 0 takes nothing away, 077 everything from group and others, 022 only their writing.
    // Under 077 a plain mkdir with 0777 would end as 0700, so the expected modes can't come from
    // creation alone.
    for (const Case &c : { Case { "permissive", 0 }, Case { "strict", 077 }, Case { "usual", 022 } }) {
        SCOPED_TRACE(c.name);
        const QString dir = path(QStringLiteral("modes-%1/security").arg(QLatin1String(c.name)));
        scripted->answerMessages({ MbYes });
        // The umask belongs to the whole process. It is put back right after the run and before
        // any ASSERT, which could leave the test early and pass the changed value on to later
        // tests.
        const mode_t previous = ::umask(c.umask);
        const SetupRun::Outcome outcome = run(dir, QStringLiteral("pw"));
        ::umask(previous);
        ASSERT_EQ(outcome, SetupRun::Outcome::Created);
        // 2770 is full access for owner and group plus setgid on the folder, which on Linux makes
        // new files in it take the folder's group.
        EXPECT_EQ(modeOf(dir), 02770u);
        EXPECT_EQ(modeOf(storeFile(dir)), 0660u);
        const QString told = scripted->texts().last();
        EXPECT_TRUE(told.startsWith(Success + QLatin1Char('\n'))) << qPrintable(told);
        EXPECT_TRUE(told.contains(QLatin1String("2770")) && told.contains(QLatin1String("0660")))
            << qPrintable(told);
    }

    // A store file someone opened to everyone loses only what everyone
    // could do when the store is built again; its folder keeps its mode.
    const QString dir = path(QStringLiteral("modes-usual/security"));
    // 0644 without the bits of others is 0640: the group keeps reading and is not given writing
    // back. The folder's 0750 differs from the 2770 of a new one, so a mode set again would be
    // noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(storeFile(dir)).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0750), 0);
    // With umask 0, a bit missing afterwards was taken away by the run and not by the umask.
    const mode_t previous = ::umask(0);
    EXPECT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Created);
    ::umask(previous);
    EXPECT_EQ(modeOf(storeFile(dir)), 0640u);
    EXPECT_EQ(modeOf(dir), 0750u);
}

TEST_F(SetupRunTest, TablePasswordIsTrimmedBeforeScrambling)
{
    // The location is made with the trimmed password, because in a server run it becomes the
    // role's password. The blank inside belongs to the password and must stay.
    const QString dir = newLocation(QStringLiteral("pw x"));
    EXPECT_EQ(run(dir, QStringLiteral("  pw x \t")), SetupRun::Outcome::Created);
    EXPECT_TRUE(opensWith(dir, QStringLiteral("pw x")));
    // The untrimmed text has to be refused, or the check above would not show which of the two was
    // set.
    EXPECT_FALSE(opensWith(dir, QStringLiteral("  pw x \t")));
}

TEST_F(SetupRunTest, LongestTablePasswordIsAccepted)
{
    // The longest length allowed; the refused 32 characters are among the inputs of the first
    // test.
    const QString password(31, QLatin1Char('q'));
    const QString dir = newLocation(password);
    EXPECT_EQ(run(dir, password), SetupRun::Outcome::Created);
    EXPECT_TRUE(opensWith(dir, password));
}

TEST_F(SetupRunTest, TablePasswordsOfTheWholeByteRangeProtectTheStore)
{
    struct Case {
        const char *name;
        QString password;
    };
    // "Zx" and its capitals "ZX" share the first character and so the leading 0 of the scrambled
    // form; a password cut at that 0 would make the two equal and let the wrong one in.
    const Case cases[] = {
        { "scrambled form starting with byte 0", QStringLiteral("Zx") },
        { "accents and the euro", QStringLiteral("Ação€ç") },
        { "undefined Windows-1252 byte", QStringLiteral("a\u0081b") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = newLocation(c.password);
        EXPECT_EQ(run(dir, c.password), SetupRun::Outcome::Created);
        EXPECT_TRUE(opensWith(dir, c.password));
        // Each password has a letter that changes in capitals, so the second one is always
        // different; a store without protection would open with it too.
        EXPECT_FALSE(opensWith(dir, c.password.toUpper()));
    }
}

// Each table gets at least one row of its own, so that a rebuild losing any one of them is
// noticed.
TEST_F(SetupRunTest, SecondRunKeepsEveryRowAndAddsNoSecondMaster)
{
    const QString dir = newLocation();
    const QString pw = QStringLiteral("pw");
    ASSERT_EQ(run(dir, pw), SetupRun::Outcome::Created);
    addRow(dir, pw, QStringLiteral("users.DB"),
        { { QStringLiteral("USER_NAME"), QStringLiteral("joe") },
            { QStringLiteral("USER_ID"), 2 } });
    addRow(dir, pw, QStringLiteral("profiles.DB"),
        { { QStringLiteral("PROF_DESCRIPTION"), QStringLiteral("Caixa") },
            { QStringLiteral("PROF_ID"), 1 } });
    addRow(dir, pw, QStringLiteral("progs.DB"),
        { { QStringLiteral("MENU_NAME"), QStringLiteral("mnuFile") },
            { QStringLiteral("MENU_ID"), 1 } });
    addRow(dir, pw, QStringLiteral("uaccess.db"),
        { { QStringLiteral("USER_ID"), 2 }, { QStringLiteral("MENU_ID"), 1 } });
    addRow(dir, pw, QStringLiteral("paccess.db"),
        { { QStringLiteral("PROF_ID"), 1 }, { QStringLiteral("MENU_ID"), 1 } });
    // This password is stored as it stands, neither scrambled nor hashed, so it prints "?" before
    // and after.
    addRow(dir, pw, QStringLiteral("history.db"),
        { { QStringLiteral("USER_ID"), 2 },
            { QStringLiteral("USER_PWD"), QStringLiteral("old") } });
    // Taken after the rows were added and with the first superuser password, so that the master
    // row reads "pwd" here and must do so again after the second run.
    QMap<QString, QString> before;
    for (const QString &file : allTables())
        before[file] = rows(dir, pw, file, QStringLiteral("Bq7#xLm2p"));

    scripted->clear();
    // Another superuser password than in the first run; the existing row has to keep the old one.
    EXPECT_EQ(run(dir, pw, QStringLiteral("Zr4!tWk8n")), SetupRun::Outcome::Created);
    EXPECT_EQ(firstLines(), QStringList { Success });
    for (const QString &file : allTables())
        EXPECT_EQ(rows(dir, pw, file, QStringLiteral("Bq7#xLm2p")), before[file]) << file.toStdString();
    // joe was added after master but comes first: rows are read in key order, which shows that the
    // key is in use after the rebuild.
    EXPECT_TRUE(rows(dir, pw, QStringLiteral("users.DB"), QStringLiteral("Bq7#xLm2p"))
                    .startsWith(QStringLiteral("joe|")));
    // Keys are rebuilt, not dropped: a second "master" is still refused.
    EXPECT_THROW(addRow(dir, pw, QStringLiteral("users.DB"),
                     { { QStringLiteral("USER_NAME"), QStringLiteral("master") } }),
        odb::EDBEngineError);
}

TEST_F(SetupRunTest, StoreUnderAnotherPasswordIsLeftUntouched)
{
    struct Case {
        const char *name;
        QString oldPassword; // null: none given
    };
    // Null reaches run() as no old password at all; the other case hands over one that does not
    // fit.
    const Case cases[]
        = { { "no old password", QString() }, { "wrong old password", QStringLiteral("wrong") } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store(QStringLiteral("secret1"));
        // Read before the password is removed, because everyRow() itself puts it into the session.
        const QString rowsBefore = everyRow(store.dir(), QStringLiteral("secret1"));
        // The setup program starts with a session that holds no password.
        odb::Session::instance().removePassword(store.scrambledPassword());
        // Taken as the last step before the run, so that the comparison covers nothing but what
        // the run did.
        const QByteArray before = fileBytes(storeFile(store.dir()));
        scripted->clear();
        oldPassword = c.oldPassword;
        EXPECT_EQ(run(store.dir(), QStringLiteral("newpw")), SetupRun::Outcome::Failed);
        EXPECT_FALSE(firstLines().contains(Success));
        // One error and no question: the folder exists, so nothing has to be asked before the
        // store is opened.
        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Error);
        EXPECT_TRUE(scripted->texts().at(0).contains(QDir::toNativeSeparators(store.dir())));
        EXPECT_EQ(scripted->busyDepth(), 0);
        // The bytes are compared before the store is opened again by the checks below.
        EXPECT_EQ(fileBytes(storeFile(store.dir())), before);
        EXPECT_TRUE(opensWith(store.dir(), QStringLiteral("secret1")));
        EXPECT_EQ(everyRow(store.dir(), QStringLiteral("secret1")), rowsBefore);
    }
}

TEST_F(SetupRunTest, ServerLocationThatCannotTakeTheStoreIsAClearErrorWithoutItsSecret)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "a server location";
    // postgresql://role@host:port/database, ready to take a store.
    const QString dir = newLocation();
    // Takes the location apart so the cases can build variants of it. If the part after the scheme
    // is r@h:5432/d, then role is r, server h:5432, database d and host h.
    const QString scheme = dir.section(QStringLiteral("://"), 0, 0);
    const QString rest = dir.section(QStringLiteral("://"), 1);
    const QString role = rest.section(QLatin1Char('@'), 0, 0);
    const QString server = rest.section(QLatin1Char('@'), 1).section(QLatin1Char('/'), 0, 0);
    const QString database = rest.section(QLatin1Char('/'), 1);
    const QString host = server.section(QLatin1Char(':'), 0, 0);
    // A word that appears nowhere else, so finding it in a message can only mean that the password
    // was shown.
    const QString secret = QStringLiteral("Hush7secret");
    struct Case {
        const char *name;
        QString uri;
        QString why; // in the message, after the location
    };
    const QString holdsPassword
        = QStringLiteral("the URI holds a password; give it as the table password instead");
    // The first five cases put a password into the URI in different places and spellings; %61 is
    // an encoded "a", so that name reads "password" once decoded. The last two hold no password
    // and fail on connecting, where the reason comes from the engine.
    const Case cases[] = {
        { "password after the role",
            scheme + QStringLiteral("://") + role + QLatin1Char(':') + secret + QLatin1Char('@')
                + server + QLatin1Char('/') + database,
            holdsPassword },
        { "password as a parameter",
            dir + QStringLiteral("?sslmode=prefer&password=") + secret, holdsPassword },
        { "password as the only parameter, postgres scheme",
            QStringLiteral("postgres://") + rest + QStringLiteral("?password=") + secret,
            holdsPassword },
        { "password after the role, scheme in capitals",
            QStringLiteral("PostgreSQL://") + role + QLatin1Char(':') + secret
                + QLatin1Char('@') + server + QLatin1Char('/') + database,
            holdsPassword },
        { "password as a parameter with an encoded name",
            dir + QStringLiteral("?p%61ssword=") + secret + QStringLiteral("&sslmode=prefer"),
            holdsPassword },
        { "database that is not there",
            scheme + QStringLiteral("://") + role + QLatin1Char('@') + server
                + QStringLiteral("/ostrel_no_such_db"),
            QStringLiteral("database \"ostrel_no_such_db\" does not exist") },
        // Port 1 is never a server's: the connection is refused at once.
        { "no server at the port",
            scheme + QStringLiteral("://") + role + QLatin1Char('@') + host
                + QStringLiteral(":1/") + database,
            QStringLiteral("port 1") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->clear();
        EXPECT_EQ(run(c.uri, QStringLiteral("pw")), SetupRun::Outcome::Failed);
        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Error);
        // The program's words name the location; the engine's, in the
        // detail, say why.
        const QString message = scripted->texts().at(0);
        const QString detail = scripted->messages().at(0).detail;
        EXPECT_TRUE(message.contains(odb::Store::displayName(c.uri))) << message.toStdString();
        // The reason may stand in the message or in the detail, so the two are searched together,
        // and without regard to case.
        EXPECT_TRUE((message + detail).contains(c.why, Qt::CaseInsensitive))
            << message.toStdString() << " / " << detail.toStdString();
        // Both texts are searched, since the engine's detail could repeat the URI it was given.
        EXPECT_FALSE((message + detail).contains(secret)) << message.toStdString();
        EXPECT_EQ(scripted->busyDepth(), 0);
        // The untouched location is asked and not the variant: a refused URI must not lead to a
        // store in the schema it was derived from.
        EXPECT_FALSE(hasStore(dir, QStringLiteral("pw")));
    }
}

TEST_F(SetupRunTest, ServerSchemeIsReadWhateverItsCase)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "a server location";
    const QString dir = newLocation();
    // mid() keeps everything from "://" on, so only the scheme differs from the location that was
    // prepared.
    const QString capitals = QStringLiteral("POSTGRESQL") + dir.mid(dir.indexOf(QLatin1String("://")));
    EXPECT_EQ(run(capitals, QStringLiteral("pw")), SetupRun::Outcome::Created);
    EXPECT_EQ(firstLines(), QStringList { Success });
    // Read through the original spelling, which shows that both name the same store.
    EXPECT_EQ(tables(dir, QStringLiteral("pw")), allTables());
}

TEST_F(SetupRunTest, ServerTableOfAStoreNameThatIsNotTheStoresIsLeftAsItWas)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "a server schema shared with other tables";
    // A site's own table "users" in the schema the store is to go in.
    const QString dir = newLocation();
    {
        // Leaves a store that opens with the password and holds a single table, with a name of the
        // store's but a column that is not. The block closes it before the run.
        auto store = odb::Store::create(dir, Scrambler::Scramble(QStringLiteral("pw")));
        store->exec(QStringLiteral("CREATE TABLE users AS SELECT CAST('ana@site' AS text) AS email"));
    }
    // Opens the store anew on each call, so it sees what the run left behind.
    auto foreignRows = [&dir] {
        auto store = odb::Store::open(dir, { Scrambler::Scramble(QStringLiteral("pw")) });
        QStringList out;
        odb::Statement st(*store, QStringLiteral("SELECT email FROM users"));
        while (st.step())
            out << st.raw(0).toString();
        return out;
    };
    // The second run shows that the first refusal left nothing that would let the next one
    // through.
    for (const char *round : { "first run", "second run" }) {
        SCOPED_TRACE(round);
        scripted->clear();
        EXPECT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Failed);
        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Error);
        EXPECT_EQ(scripted->texts().at(0), cannotOpen(dir));
        EXPECT_EQ(scripted->messages().at(0).detail,
            QStringLiteral("Cannot open the security store in \"%1\": table users is not one "
                           "of the store's")
                .arg(odb::Store::displayName(dir)));
        EXPECT_EQ(foreignRows(), QStringList { QStringLiteral("ana@site") });
        EXPECT_EQ(scripted->busyDepth(), 0);
    }
    // Nothing of the store was made beside it.
    EXPECT_EQ(tables(dir, QStringLiteral("pw")), QStringList { QStringLiteral("users.DB") });
}

TEST_F(SetupRunTest, OldPasswordChangesTheTablePasswordAndKeepsRows)
{
    TempStore store(QStringLiteral("secret1"), QStringLiteral("Bq7#xLm2p"));
    // The blanks around it show that the old password is trimmed like the new one.
    oldPassword = QStringLiteral(" secret1 ");
    EXPECT_EQ(run(store.dir(), QStringLiteral("newpw")), SetupRun::Outcome::Created);
    EXPECT_EQ(firstLines(), QStringList { Success });
    // Both directions are needed: the new password opens the store and the old one no longer does.
    EXPECT_TRUE(opensWith(store.dir(), QStringLiteral("newpw")));
    EXPECT_FALSE(opensWith(store.dir(), QStringLiteral("secret1")));
    // The "pwd" in the row also shows that the superuser's password still matches after the table
    // password has changed.
    EXPECT_EQ(rows(store.dir(), QStringLiteral("newpw"), QStringLiteral("users.DB"),
                  QStringLiteral("Bq7#xLm2p")),
        MasterRow);
}

TEST_F(SetupRunTest, DirectoryThatCannotBeCreatedIsAnError)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a directory's creation";
    // A regular file where a parent directory should be: refused even for
    // root, unlike a read-only directory.
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dir = path(QStringLiteral("blocker/sub"));
    // The question still comes first, as the directory is missing; the failure follows only after
    // the Yes.
    scripted->answerMessages({ MbYes });
    EXPECT_EQ(run(dir, QStringLiteral("pw")), SetupRun::Outcome::Failed);
    // The question and then the error, which is why the error is looked for at index 1.
    ASSERT_EQ(scripted->messages().size(), 2);
    EXPECT_EQ(scripted->messages().at(1).kind, MessageKind::Error);
    EXPECT_EQ(scripted->texts().at(1),
        QStringLiteral("Não foi possível criar o diretório ") + dir
            + QStringLiteral("/Cannot create the directory."));
}

TEST_F(SetupRunTest, DamagedStoreFileIsReportedAndLeftAsItWas)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a store file's damage";
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> damage;
    };
    // Each function takes the bytes of a good store and returns the damaged ones, so every case
    // starts from a store of its own.
    const Case cases[] = {
        { "garbage over the first page",
            [](QByteArray bytes) {
                // At most 64 bytes are overwritten, fewer if the file is shorter. The value
                // changes with the index: 0xA5, then 0xA4, then 0xA7.
                for (int i = 0; i < 64 && i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(0xA5 ^ i);
                return bytes;
            } },
        { "truncated to half",
            [](const QByteArray &bytes) { return bytes.left(bytes.size() / 2); } },
        { "foreign file", [](const QByteArray &) { return QByteArray("not a store\n"); } },
        { "a data page damaged",
            [](QByteArray bytes) {
                // XOR with a value other than 0 always changes the byte, whatever it was; a fixed
                // value could happen to be there already. The damage lies towards the end, so the
                // start of the file still looks right.
                bytes[bytes.size() - 600] = static_cast<char>(bytes[bytes.size() - 600] ^ 0x5A);
                return bytes;
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store(QStringLiteral("secret1"));
        const QString file = storeFile(store.dir());
        const QByteArray damaged = c.damage(fileBytes(file));
        {
            // The block closes the file, and so writes it out, before the run reads it.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
        }
        scripted->clear();
        // The password is the right one, so only the damage can make the run fail.
        EXPECT_EQ(run(store.dir(), QStringLiteral("secret1")), SetupRun::Outcome::Failed);
        EXPECT_FALSE(firstLines().contains(Success));
        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages().at(0).kind, MessageKind::Error);
        // In the program's words like its other refusals; the engine's
        // English text is the detail.
        EXPECT_EQ(scripted->texts().at(0), cannotOpen(store.dir()));
        EXPECT_FALSE(scripted->messages().at(0).detail.isEmpty());
        // The damaged bytes must still be there: the run may neither repair the file nor put a new
        // store in its place.
        EXPECT_EQ(fileBytes(file), damaged);
        EXPECT_EQ(scripted->busyDepth(), 0);
    }
}

TEST_F(SetupRunTest, SuperuserPasswordIsAskedOnlyWhenTheRowIsMissing)
{
    const QString dir = newLocation();
    int asked = 0;
    // Builds its own SetupRun, because run() always sets a superuser password and the prompt would
    // then have nothing to supply. An empty optional stands for a cancelled question.
    auto runAsking = [&](std::optional<QString> answer) {
        SetupRun setup(db, tblUsers);
        setup.setSuperuserPrompt([&asked, answer] {
            ++asked;
            return answer;
        });
        return setup.run(dir, QStringLiteral("pw"));
    };

    // Cancelled: nothing is created.
    EXPECT_EQ(runAsking(std::nullopt), SetupRun::Outcome::Refused);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(hasStore(dir, QStringLiteral("pw")));
    // Cancelling is the user's own choice, so no message follows it.
    EXPECT_TRUE(scripted->texts().isEmpty());

    EXPECT_EQ(runAsking(QStringLiteral("Tp6#wQz3m")), SetupRun::Outcome::Created);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), QStringLiteral("Tp6#wQz3m")),
        MasterRow);

    // The row is there: a rebuild asks nothing.
    EXPECT_EQ(runAsking(std::nullopt), SetupRun::Outcome::Created);
    EXPECT_EQ(asked, 2);
}

TEST_F(SetupRunTest, WithoutAnySuperuserPasswordNoStoreIsMade)
{
    const QString dir = newLocation();
    // Neither a password nor a prompt is set. The run ends with the same message as for an empty
    // password.
    SetupRun setup(db, tblUsers);
    EXPECT_EQ(setup.run(dir, QStringLiteral("pw")), SetupRun::Outcome::Refused);
    EXPECT_EQ(scripted->texts(),
        QStringList { QStringLiteral("Falta a senha do usuário master/Missing master password.") });
    EXPECT_FALSE(hasStore(dir, QStringLiteral("pw")));
}

TEST_F(SetupRunTest, CreateTablesReopensOpenTablesAndRestoresTheCursor)
{
    TempStore store(QStringLiteral("secret1"));
    // Opens the database and the table by hand, because CreateTables() is called here without a
    // SetupRun around it.
    db.setParams({ QStringLiteral("PATH=") + store.dir() });
    db.open();
    tblUsers.setDatabaseName(db.databaseName());
    tblUsers.setTableName(QStringLiteral("users.db"));
    tblUsers.open();

    // Takes the password already scrambled, unlike SetupRun::run(), and the list of open tables
    // that it has to close and open again.
    CreateTables(db, Scrambler::Scramble(QStringLiteral("secret1")), { &tblUsers });
    EXPECT_TRUE(tblUsers.isOpen());
    EXPECT_EQ(tblUsers.recordCount(), 1);
    // Exactly one, although several tables are built: the busy cursor covers the whole call.
    EXPECT_EQ(scripted->busyCount(), 1);
    EXPECT_EQ(scripted->busyDepth(), 0);
}

TEST_F(SetupRunTest, CreateTablesFailingOnADamagedFileEndsTheBusyCursor)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "a store file's damage";
    TempStore store(QStringLiteral("secret1"));
    db.setParams({ QStringLiteral("PATH=") + store.dir() });
    // The table is only named and not opened, since the file is about to be overwritten.
    tblUsers.setDatabaseName(db.databaseName());
    tblUsers.setTableName(QStringLiteral("users.db"));
    QFile file(storeFile(store.dir()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a store\n");
    file.close();
    // Opening the database on the damaged file has to go through for the test to get this far; the
    // exception is expected from CreateTables() alone.
    db.open();
    EXPECT_THROW(CreateTables(db, Scrambler::Scramble(QStringLiteral("secret1")), { &tblUsers }),
        odb::EDBEngineError);
    // The exception leaves CreateTables() in the middle of its work, and the busy cursor must be
    // ended on that way out too.
    EXPECT_EQ(scripted->busyDepth(), 0);
}

// The store's password is set once per run of the setup program: a rebuild
// of all its tables rekeys the store once (each rekey rewrites every page
// of the file), a change of password too, and a new store none at all.
TEST_F(SetupRunTest, ARunSetsTheStorePasswordOnceWhateverTheTables)
{
    const QString dir = newLocation();
    struct Case {
        const char *name;
        const char *oldPassword; // nullptr: the store's password stays
        const char *password;
        quint64 changes;
    };
    // The cases build on each other in this order in one location: the first makes the store, the
    // third changes "pw" to "pw2", and the fourth needs that new password.
    const Case cases[] = {
        {"new store", nullptr, "pw", 0},
        {"rebuild", nullptr, "pw", 1},
        {"rebuild with a new password", "pw", "pw2", 1},
        {"rebuild again", nullptr, "pw2", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A nullptr becomes a null string, which run() takes as no old password given.
        oldPassword = c.oldPassword ? QString::fromLatin1(c.oldPassword) : QString();
        // The counter runs on through the whole process, so only the difference over one run says
        // anything.
        const quint64 before = odb::Store::passwordChanges();
        ASSERT_EQ(run(dir, QString::fromLatin1(c.password)), SetupRun::Outcome::Created);
        EXPECT_EQ(odb::Store::passwordChanges() - before, c.changes);
        // Comes after the count, so that opening the store here can't affect it.
        EXPECT_TRUE(opensWith(dir, QString::fromLatin1(c.password)));
    }
}

} // namespace
