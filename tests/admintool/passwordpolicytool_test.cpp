// The password policy in the administration tool: "ostreladmin policy" and
// the import's initial and generated passwords.
#include "admintoolfixture.h"

#include "admintool/storeimport.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/passwordcheck.h"
#include "store/passwordpolicystore.h"
#include "store/scrambler.h"
#include "texts/catalog.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Tests either run the policy command or use TStoreImport directly in this process; in both cases
// the policy lives in the store reached through s().
class PasswordPolicyToolTest : public AdminToolFixture
{
protected:
    odb::Store &s() { return admin->database()->store(); }

    using Result = ToolRun;
    Result policy(const QStringList &more) { return runTool(QStringList{QStringLiteral("policy")} + more); }

    // Two users, "duda" of the new profile "Balcao" and "edu" without one.
    QString input()
    {
        // Writes a small import directory and returns its path. duda's profile comes from the same
        // import, so it doesn't have to exist beforehand, and edu's profile field is left empty.
        const QString dir = work.filePath(QStringLiteral("in"));
        writeFile(dir, QStringLiteral("profiles.csv"),
                  "name,interval_change_pwd,must_change_pwd,hide_disable_menu\r\n"
                  "Balcao,30,1,1\r\n");
        writeFile(dir, QStringLiteral("users.csv"),
                  "name,real_name,profile,active,expires,expiration_date\r\n"
                  "duda,Duda Ramos,Balcao,1,0,\r\n"
                  "edu,Eduardo Lima,,1,1,2030-01-31\r\n");
        return dir;
    }
};

TEST_F(PasswordPolicyToolTest, SetChangesTheOptionsGivenAndShowListsThem)
{
    const Result set = policy({QStringLiteral("set"), QStringLiteral("--min-length"),
                               QStringLiteral("10"), QStringLiteral("--site-words"),
                               QStringLiteral("Acme,Ostrel"), QStringLiteral("--dictionary"),
                               QStringLiteral("off")});
    ASSERT_EQ(set.exitCode, 0) << qPrintable(set.err);
    const Result show = policy({QStringLiteral("show")});
    EXPECT_EQ(show.exitCode, 0);
    // The words are given with a comma and shown with a space, so they were split into a list in
    // between. min-classes and user-check were not given and show their defaults.
    for (const char *line : {"min-length: 10 (longest password: 20)", "min-classes: 1",
                             "dictionary: off", "user-check: on", "site-words: Acme Ostrel"})
        EXPECT_TRUE(show.out.contains(QLatin1String(line))) << line << "\n" << qPrintable(show.out);
    const PasswordPolicy stored = PasswordPolicyStore::Read(s());
    EXPECT_EQ(stored.minLength, 10);
    EXPECT_FALSE(stored.dictionaryCheck);
}

TEST_F(PasswordPolicyToolTest, BadValuesAreUsageErrorsAndStoreNothing)
{
    // Lengths 5 and 21 fall on either side of the accepted range; a minimum of 21 could never be
    // met with passwords of at most 20 characters. The last case is a subcommand that doesn't
    // exist.
    const QList<QStringList> cases = {
        {QStringLiteral("set"), QStringLiteral("--min-length"), QStringLiteral("5")},
        {QStringLiteral("set"), QStringLiteral("--min-length"), QStringLiteral("21")},
        {QStringLiteral("set"), QStringLiteral("--min-classes"), QStringLiteral("x")},
        {QStringLiteral("set"), QStringLiteral("--dictionary"), QStringLiteral("yes")},
        {QStringLiteral("set"), QStringLiteral("--profile-min-length"), QStringLiteral("Nope=12")},
        {QStringLiteral("change")},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        const Result r = policy(arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.err.isEmpty());
        // The cases share one store, so this also shows that no earlier case left a policy behind.
        EXPECT_FALSE(PasswordPolicyStore::IsSet(s()));
    }
}

// An initial password from a file must meet the policy for every imported
// user; a refusal names each user and why, and nothing is imported.
TEST_F(PasswordPolicyToolTest, InitialPasswordIsCheckedForEveryUser)
{
    // Sets the site words and leaves the rest at the defaults, among them the minimum length of 8
    // named in the refusal below.
    PasswordPolicy p;
    p.siteWords = QStringList{QStringLiteral("Troque")};
    PasswordPolicyStore::Save(s(), p);
    // Each password breaks one rule: "Qk7#m" has 5 characters where 8 are needed, and "Troque-me1"
    // is long enough with 10 but contains the site word.
    const struct {
        const char *password;
        int message;
    } refused[] = {{"Qk7#m", 40416}, {"Troque-me1", 40422}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.password);
        // A new import for each case, so that problems() holds nothing from the case before.
        TStoreImport import(db());
        ASSERT_TRUE(import.load(input()));
        EXPECT_FALSE(import.setInitialPassword(QLatin1String(c.password)));
        // The message about the length takes the required number as an argument; the other one has
        // no place for it.
        const QString why = c.message == 40416 ? Catalog::format(40416, QStringLiteral("8"))
                                               : Catalog::text(c.message);
        // Compares the whole list, so both users must be named, in this order, with one line each.
        EXPECT_EQ(import.problems(),
                  (QStringList{QStringLiteral("password:1: duda: ") + why,
                               QStringLiteral("password:1: edu: ") + why}));
    }
    TStoreImport import(db());
    ASSERT_TRUE(import.load(input()));
    EXPECT_TRUE(import.setInitialPassword(QStringLiteral("Qk7#mP2vLw")));
}

// Generated passwords meet the policy, a strict one included.
TEST_F(PasswordPolicyToolTest, GeneratedPasswordsMeetTheStrictestPolicy)
{
    // Combines several demands at once: 16 of at most 20 characters, four character classes, a
    // limit on repeats and a site word to avoid.
    PasswordPolicy p;
    p.minLength = 16;
    p.minClasses = 4;
    p.maxRepeat = 2;
    p.siteWords = QStringList{QStringLiteral("Acme")};
    PasswordPolicyStore::Save(s(), p);
    TStoreImport import(db());
    ASSERT_TRUE(import.load(input()));
    // No initial password was set, so apply() makes one for each user and returns pairs of user
    // name and password.
    const auto passwords = import.apply();
    ASSERT_EQ(passwords.size(), 2);
    const PasswordCheck check(p);
    for (const auto &entry : passwords) {
        SCOPED_TRACE(qPrintable(entry.first));
        // The check takes the real name along with the user name, so each password is tested
        // against the person it was made for. The name is chosen by the pair's user, which keeps
        // the test independent of their order.
        const QString real = entry.first == QLatin1String("duda") ? QStringLiteral("Duda Ramos")
                                                                  : QStringLiteral("Eduardo Lima");
        EXPECT_TRUE(check.check(entry.second, entry.first, real).accepted()) << qPrintable(entry.second);
    }
}

} // namespace
