// One-way passwords: the bcrypt form, the store's cost and the references
// USER_PWD holds in place of a password.
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/EScramble.h"
#include "store/passwordhash.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/sitesettings.h"
#include "tests/support/modulefixture.h"
#include "tests/support/testpasswords.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QRegularExpression BcryptForm(QStringLiteral("^\\$2a\\$(\\d\\d)\\$[./A-Za-z0-9]{53}$"));

TEST(PasswordHashTest, HashIsSaltedBcrypt2aThatVerifiesOnlyItsPassword)
{
    const QString plain = QString::fromUtf8("Sen\xC3\xA7" "a-1 \xE2\x82\xAC"); // ç, a blank and €
    const QString first = PasswordHash::Hash(plain, 4);
    const QString second = PasswordHash::Hash(plain, 4);
    const QRegularExpressionMatch m = BcryptForm.match(first);
    ASSERT_TRUE(m.hasMatch()) << first.toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("04"));
    EXPECT_NE(first, second); // a new salt each time
    for (const QString &hash : {first, second}) {
        EXPECT_TRUE(PasswordHash::Verify(hash, plain));
        for (const QString &other : {QString(), plain.left(plain.size() - 1), plain + QLatin1Char(' '),
                                     plain.toUpper(), Scrambler::Scramble(plain), hash})
            EXPECT_FALSE(PasswordHash::Verify(hash, other)) << other.toStdString();
    }
    // The empty password is a password like any other.
    EXPECT_TRUE(PasswordHash::Verify(PasswordHash::Hash(QString(), 4), QString()));
}

TEST(PasswordHashTest, CharacterWithoutAWindows1252ByteIsRefusedByNameAndNeverMatches)
{
    const QString chinese = QString::fromUtf8("abc\xE4\xB8\xAD");
    try {
        PasswordHash::Hash(chinese, 4);
        FAIL() << "hashed";
    } catch (const EScramble &error) {
        // The scrambler's own words, naming the position.
        try {
            Scrambler::ToAnsi(chinese);
        } catch (const EScramble &same) {
            EXPECT_EQ(error.message(), same.message());
        }
    }
    EXPECT_THROW(PasswordHash::Hash(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), 4), EScramble);
    const QString hash = PasswordHash::Hash(QStringLiteral("abc?"), 4);
    EXPECT_FALSE(PasswordHash::Verify(hash, chinese)); // no crash, no match
}

// Forms a damaged or foreign store may hold: each is refused, none crashes
// or runs for long (a cost out of range is not tried).
TEST(PasswordHashTest, StoredTextInAnUnknownFormNeverMatches)
{
    const QString good = PasswordHash::Hash(QStringLiteral("pw"), 4);
    QString b2b = good;
    b2b[2] = QLatin1Char('b');
    QString badChar = good;
    badChar[40] = QLatin1Char('*');
    const struct {
        const char *name;
        QString stored;
    } cases[] = {
        {"empty", QString()},
        {"plain text", QStringLiteral("pw")},
        {"scrambled", Scrambler::Scramble(QStringLiteral("pw"))},
        {"2b form", b2b},
        {"cut short", good.left(59)},
        {"one longer", good + QLatin1Char('x')},
        {"cost 31", QStringLiteral("$2a$31$") + good.mid(7)},
        {"cost 03", QStringLiteral("$2a$03$") + good.mid(7)},
        {"cost not a number", QStringLiteral("$2a$1x$") + good.mid(7)},
        {"outside the alphabet", badChar},
        {"another scheme", QStringLiteral("$6$salt$") + QString(52, QLatin1Char('a'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PasswordHash::IsReadable(c.stored));
        EXPECT_FALSE(PasswordHash::Verify(c.stored, QStringLiteral("pw")));
    }
    EXPECT_TRUE(PasswordHash::IsReadable(good));
}

class PasswordVaultTest : public ModuleFixture
{
protected:
    odb::Store &s() { return database->store(); }
    int count(const QString &sql)
    {
        odb::Statement st(s(), sql);
        return st.step() ? int(st.int64(0)) : -1;
    }
};

TEST_F(PasswordVaultTest, CostComesFromTheStoreWithinItsRange)
{
    const struct {
        const char *stored; // nullptr: no row
        int cost;
    } cases[] = {{nullptr, 10}, {"4", 4}, {"12", 12}, {"15", 15}, {"3", 10}, {"16", 10},
                 {"-1", 10},    {"", 10}, {"ten", 10}, {" 11 ", 11}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no row");
        if (c.stored)
            SiteSettings::SetValue(s(), PasswordVault::CostSetting(), QLatin1String(c.stored));
        else
            SiteSettings::Clear(s(), PasswordVault::CostSetting());
        EXPECT_EQ(PasswordVault::Cost(s()), c.cost);
    }
}

// The default and a stronger cost give hashes of that cost, and each
// verifies. (Every other test works at the cheapest cost.)
TEST_F(PasswordVaultTest, KeptHashHasTheStoresCost)
{
    for (const int cost : {10, 12}) {
        SCOPED_TRACE(cost);
        SiteSettings::SetValue(s(), PasswordVault::CostSetting(), QString::number(cost));
        const QString ref = PasswordVault::Keep(s(), 7, QStringLiteral("pw"));
        odb::Statement st(s(), QStringLiteral("SELECT HASH, USER_ID FROM pwdhash WHERE PWD_REF = ?1"));
        st.bindAll({ref});
        ASSERT_TRUE(st.step());
        const QString hash = st.raw(0).toString();
        EXPECT_EQ(BcryptForm.match(hash).captured(1).toInt(), cost) << hash.toStdString();
        EXPECT_EQ(st.int64(1), 7);
        EXPECT_TRUE(PasswordVault::Matches(s(), ref, QStringLiteral("pw")));
    }
}

TEST_F(PasswordVaultTest, ReferencesAreRandomAndNoneVerifiesWithoutItsHash)
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString ref = PasswordVault::UnusableReference();
        EXPECT_TRUE(PasswordVault::IsReference(ref)) << ref.toStdString();
        EXPECT_LE(ref.size(), 20);
        seen.insert(ref);
    }
    EXPECT_EQ(seen.size(), 50);
    const QString unusable = PasswordVault::UnusableReference();
    for (const QString &guess : {QString(), unusable, unusable.mid(3)})
        EXPECT_EQ(PasswordVault::Check(s(), unusable, guess), PasswordVault::Outcome::NoMatch);
    // What a scrambled password or any other text is: not a reference.
    for (const QString &other : {Scrambler::Scramble(QStringLiteral("master1")), QStringLiteral("pw"),
                                 unusable.left(19), unusable + QLatin1Char('x'), QString()})
        EXPECT_FALSE(PasswordVault::IsReference(other));
}

// The history check verifies the candidate against each of the account's
// own hashes, never another account's.
TEST_F(PasswordVaultTest, HistoryHoldsEachOldPasswordOfItsOwnAccount)
{
    const int ana = addUser(QStringLiteral("ana"));
    const int bia = addUser(QStringLiteral("bia"));
    addHistory(ana, historyReference(ana, QStringLiteral("velha1")));
    addHistory(ana, historyReference(ana, QStringLiteral("velha2")));
    addHistory(bia, historyReference(bia, QStringLiteral("dela")));
    EXPECT_TRUE(PasswordVault::InHistory(s(), ana, QStringLiteral("velha1")));
    EXPECT_TRUE(PasswordVault::InHistory(s(), ana, QStringLiteral("velha2")));
    EXPECT_FALSE(PasswordVault::InHistory(s(), ana, QStringLiteral("dela")));
    EXPECT_FALSE(PasswordVault::InHistory(s(), ana, QStringLiteral("velha")));
    EXPECT_TRUE(PasswordVault::InHistory(s(), bia, QStringLiteral("dela")));
}

// A password set again discards the replaced hash unless the history
// still names it; a deleted account leaves no hash behind.
TEST_F(PasswordVaultTest, ReplacedAndDeletedPasswordsLeaveNoHashBehind)
{
    const int ana = addUser(QStringLiteral("ana"));
    const int bia = addUser(QStringLiteral("bia"));
    TestPasswords::Set(s(), QStringLiteral("bia"), QStringLiteral("dela"));
    goToUser(QStringLiteral("ana"));
    PasswordVault::SetPassword(*module->tblUsers, QStringLiteral("um"));
    PasswordVault::SetPassword(*module->tblUsers, QStringLiteral("dois"));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("dois"));
    const QString kept = TestPasswords::StoredReference(s(), QStringLiteral("ana"));
    addHistory(ana, kept); // as a password change leaves it
    goToUser(QStringLiteral("ana"));
    PasswordVault::SetPassword(*module->tblUsers, QStringLiteral("tres"));
    const QString rows = QStringLiteral("Select count(*) From pwdhash Where USER_ID=%1");
    EXPECT_EQ(count(rows.arg(ana)), 2); // "tres" and the history's "dois"
    EXPECT_TRUE(PasswordVault::InHistory(s(), ana, QStringLiteral("dois")));

    goToUser(QStringLiteral("ana"));
    scripted->answerMessages({MbYes, MbOk});
    module->tblUsers->remove();
    EXPECT_EQ(count(rows.arg(ana)), 0);
    EXPECT_EQ(count(rows.arg(bia)), 1);
    EXPECT_EQ(storedPassword(QStringLiteral("bia")), QStringLiteral("dela"));
}

} // namespace
