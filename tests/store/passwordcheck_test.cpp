/*
 * Tests which passwords are refused and for what reason, how accepted ones are rated, and whether
 * generated ones pass. A policy is filled in first and handed to a PasswordCheck, optionally with
 * a profile's minimum length; check then takes the password, the user name and optionally the real
 * name. Its result carries a single refusal, so a password that breaks several rules is expected
 * under one of them. The last test covers the policy alone: how it bounds wild values and compares
 * with another.
 */
#include "store/passwordcheck.h"

#include <gtest/gtest.h>

namespace {

using Refusal = PasswordCheck::Refusal;
using Strength = PasswordCheck::Strength;

// Lets a failed comparison print a word and not a bare number. There is no default branch, so
// compilers that check switches over enumerations can point out a value added later.
const char *refusalName(Refusal r)
{
    switch (r) {
    case Refusal::None: return "None";
    case Refusal::TooShort: return "TooShort";
    case Refusal::TooLong: return "TooLong";
    case Refusal::TooSimple: return "TooSimple";
    case Refusal::Repeated: return "Repeated";
    case Refusal::DictionaryWord: return "DictionaryWord";
    case Refusal::UserName: return "UserName";
    case Refusal::SiteWord: return "SiteWord";
    }
    return "?";
}

// Sets only the site words and the repeat limit; everything else keeps its default, including the
// minimum of 8 that the boundary cases rely on.
PasswordPolicy sitePolicy()
{
    PasswordPolicy p;
    p.siteWords = QStringList{QStringLiteral("Acme"), QStringLiteral("Ostrel")};
    p.maxRepeat = 3;
    return p;
}

struct Case {
    const char *name;
    const char *password;
    Refusal expected;
};

// The account is "joaosilva", real name "João da Silva Pereira", under the
// default policy with two site words and at most three equal characters
// in a row.
const Case kCases[] = {
    {"seven characters: one short", "Qk7#mP2", Refusal::TooShort},
    {"eight characters: the minimum", "Qk7#mP2v", Refusal::None},
    {"twenty characters: the longest", "Qk7#mP2vLwRt5$ZxYu8!", Refusal::None},
    {"twenty-one characters", "Qk7#mP2vLwRt5$ZxYu8!a", Refusal::TooLong},
    {"empty", "", Refusal::TooShort},
    {"user name", "joaosilva", Refusal::UserName},
    {"user name reversed", "avlisoaoj", Refusal::UserName},
    {"user name in capitals", "JOAOSILVA", Refusal::UserName},
    {"user name inside", "x9joaosilva!", Refusal::UserName},
    {"a word of the real name", "Pereira#77", Refusal::UserName},
    {"site word", "acme2024xyz", Refusal::SiteWord},
    {"site word reversed in capitals", "Q9LERTSO#k", Refusal::SiteWord},
    {"dictionary word", "password1", Refusal::DictionaryWord},
    {"systematic", "abcdefgh", Refusal::TooSimple},
    {"four equal in a row", "aaaab7Kq#", Refusal::Repeated},
    {"three equal in a row", "aaab7Kq#x", Refusal::None},
    {"a passphrase", "correct horse battery", Refusal::TooLong},
    {"a short passphrase", "gentle otter 42", Refusal::None},
};

TEST(PasswordCheckTest, RefusesEachReasonAndAcceptsTheBoundaries)
{
    // Some cases need a second look. "avlisoaoj" is joaosilva backwards, and "Q9LERTSO#k" hides
    // Ostrel reversed. With a limit of 3, "aaaab7Kq#" fails on its fourth a while "aaab7Kq#x"
    // passes. "correct horse battery" has 21 characters, so its length is reported and not its
    // dictionary words.
    const PasswordCheck check(sitePolicy());
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The real name is matched word by word, which is why "Pereira#77" is refused although the
        // full name isn't in it.
        const PasswordCheck::Result r = check.check(QString::fromUtf8(c.password),
            QStringLiteral("joaosilva"), QString::fromUtf8("João da Silva Pereira"));
        EXPECT_STREQ(refusalName(r.refusal), refusalName(c.expected));
    }
}

TEST(PasswordCheckTest, SwitchedOffChecksLetTheirPasswordsThrough)
{
    PasswordPolicy lax;
    lax.dictionaryCheck = false;
    lax.userCheck = false;
    const PasswordCheck check(lax);
    EXPECT_TRUE(check.check(QStringLiteral("joaosilva"), QStringLiteral("joaosilva")).accepted());
    // Only this one reason is ruled out, because another rule may still refuse so plain a
    // password.
    EXPECT_NE(check.check(QStringLiteral("password1"), QStringLiteral("x")).refusal,
              Refusal::DictionaryWord);
}

TEST(PasswordCheckTest, ClassesAndProfileMinimum)
{
    PasswordPolicy p;
    p.minClasses = 3;
    // Nine lower case letters make one class where three are asked for; the next password adds a
    // capital and a digit and so reaches three.
    EXPECT_EQ(PasswordCheck(p).check(QStringLiteral("qkzmpwvlt"), QStringLiteral("u")).refusal,
              Refusal::TooSimple);
    EXPECT_TRUE(PasswordCheck(p).check(QStringLiteral("qkZmp7vlt"), QStringLiteral("u")).accepted());
    // A profile's longer minimum counts; a shorter one never lowers the site's.
    EXPECT_EQ(PasswordCheck(p, 12).check(QStringLiteral("qkZmp7vltRw"), QStringLiteral("u")).refusal,
              Refusal::TooShort);
    EXPECT_EQ(PasswordCheck(p, 4).minLength(), 8);
    // A minimum of 99 is cut to the greatest allowed length; otherwise no password could satisfy
    // both limits.
    EXPECT_EQ(PasswordCheck(p, 99).minLength(), PasswordPolicy::longest());
}

TEST(PasswordCheckTest, StrengthFollowsTheVerdictAndScore)
{
    const PasswordCheck check{PasswordPolicy()};
    const QString user = QStringLiteral("ana");
    // Five characters are refused as too short, and a refused password rates as weak. The other
    // two are eight characters from three classes and sixteen from four.
    EXPECT_EQ(check.check(QStringLiteral("short"), user).strength(), Strength::Weak);
    EXPECT_EQ(check.check(QStringLiteral("k3Lp9Qx2"), user).strength(), Strength::Fair);
    EXPECT_EQ(check.check(QStringLiteral("Qk7#mP2vLwRt5$Zx"), user).strength(), Strength::Strong);
}

// A generated password passes the policy that made it, however strict,
// every time: a thousand draws for each of three policies.
TEST(PasswordCheckTest, GeneratedPasswordsAlwaysPass)
{
    PasswordPolicy strict = sitePolicy();
    strict.minClasses = 4;
    strict.maxRepeat = 2;
    PasswordPolicy longest;
    // With the minimum equal to the maximum only one length is left, the tightest case for the
    // generator.
    longest.minLength = PasswordPolicy::longest();
    for (const PasswordCheck &check :
         {PasswordCheck(PasswordPolicy()), PasswordCheck(strict, 14), PasswordCheck(longest)}) {
        for (int i = 0; i < 1000; ++i) {
            const QString generated = check.generate(QStringLiteral("mariaclara"),
                                                     QStringLiteral("Maria Clara"));
            ASSERT_FALSE(generated.isEmpty());
            // Checked by the same object and with the same names that generated it, so names and
            // site words count too. The fatal form stops at the first failure and prints the
            // password.
            ASSERT_TRUE(check.check(generated, QStringLiteral("mariaclara"),
                                    QStringLiteral("Maria Clara")).accepted())
                << qPrintable(generated);
            // Keeps generated passwords to ASCII below the delete character, so no accented
            // letters appear.
            for (const QChar c : generated)
                ASSERT_LT(c.unicode(), 0x7f) << qPrintable(generated);
        }
    }
}

TEST(PasswordPolicyTest, BoundsAndStrictness)
{
    PasswordPolicy wild;
    wild.minLength = 2;
    wild.minClasses = 9;
    wild.maxRepeat = -1;
    wild.siteWords = QStringList{QStringLiteral(" "), QStringLiteral("Acme"), QStringLiteral("acme")};
    // Returns a corrected copy: the length 2 rises to the lowest permitted minimum, 9 classes drop
    // to the four that exist, and -1 becomes 0. Of the site words the blank one goes, and "acme"
    // counts as a repeat of "Acme", whose spelling is kept because it came first.
    const PasswordPolicy b = wild.bounded();
    EXPECT_EQ(b.minLength, PasswordPolicy::ShortestMinimum);
    EXPECT_EQ(b.minClasses, 4);
    EXPECT_EQ(b.maxRepeat, 0);
    EXPECT_EQ(b.siteWords, QStringList{QStringLiteral("Acme")});

    // Each variant tightens one setting of the same base and is compared both ways, since a policy
    // must not be stricter than one that is stricter than it. Equal policies are not stricter than
    // each other.
    const PasswordPolicy base;
    PasswordPolicy longer = base;
    longer.minLength = 10;
    PasswordPolicy words = base;
    words.siteWords = QStringList{QStringLiteral("acme")};
    PasswordPolicy repeat = base;
    repeat.maxRepeat = 3;
    EXPECT_TRUE(longer.isStricter(base));
    EXPECT_FALSE(base.isStricter(longer));
    EXPECT_TRUE(words.isStricter(base));
    EXPECT_FALSE(base.isStricter(words));
    EXPECT_TRUE(repeat.isStricter(base));
    EXPECT_FALSE(base.isStricter(repeat));
    EXPECT_FALSE(base.isStricter(base));
}

} // namespace
