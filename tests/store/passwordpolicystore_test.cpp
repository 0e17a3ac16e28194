/*
 * Saves password policies to a store and reads them back, checking the defaults, a refused save
 * and the effect on accounts. The policy is one row that a later save replaces, while minimum
 * lengths per profile are set by separate calls and weighed against a policy in MinimumFor. Save
 * returns the number of accounts it marks, and ForcedPasswordChange tells which ones.
 */
#include "platform/db/store.h"
#include "platform/exception.h"
#include "store/forcedpasswordchange.h"
#include "store/passwordpolicystore.h"
#include "store/securitytables.h"
#include "tests/support/modulefixture.h"

namespace {

class PasswordPolicyStoreTest : public ModuleFixture
{
protected:
    odb::Store &s() { return database->store(); }
};

TEST_F(PasswordPolicyStoreTest, ANewStoreHasTheDefaults)
{
    EXPECT_TRUE(PasswordPolicyStore::Read(s()) == PasswordPolicy());
    const PasswordPolicy defaults = PasswordPolicyStore::Read(s());
    // Comparing with PasswordPolicy() alone would still pass if a default changed on both sides,
    // so the values are written out.
    EXPECT_EQ(defaults.minLength, 8);
    EXPECT_EQ(defaults.minClasses, 1);
    EXPECT_TRUE(defaults.dictionaryCheck);
    EXPECT_TRUE(defaults.userCheck);
}

TEST_F(PasswordPolicyStoreTest, SavedPolicyReadsBackWhole)
{
    PasswordPolicy p;
    p.minLength = 12;
    p.minClasses = 3;
    p.maxRepeat = 2;
    p.dictionaryCheck = false;
    p.userCheck = false;
    p.siteWords = QStringList{QStringLiteral("Acme"), QString::fromUtf8("Ostrelândia")};
    p.profileMinimum = true;
    EXPECT_EQ(PasswordPolicyStore::Save(s(), p), 0);
    EXPECT_TRUE(PasswordPolicyStore::Read(s()) == p);
    // A second save replaces the row.
    p.minLength = 9;
    PasswordPolicyStore::Save(s(), p);
    EXPECT_EQ(PasswordPolicyStore::Read(s()).minLength, 9);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pwdpolicy")).toInt(), 1);
}

TEST_F(PasswordPolicyStoreTest, TooManySiteWordsStoreNothing)
{
    PasswordPolicy p;
    // Differs from the default 8, so a partly stored policy would show in the last read.
    p.minLength = 10;
    for (int i = 0; i < 100; ++i)
        p.siteWords.append(QStringLiteral("word%1").arg(i));
    EXPECT_THROW(PasswordPolicyStore::Save(s(), p), Exception);
    EXPECT_TRUE(PasswordPolicyStore::Read(s()) == PasswordPolicy());
}

TEST_F(PasswordPolicyStoreTest, ProfileMinimumCountsOnlyWhenAllowedAndLonger)
{
    const int strict = addProfile(QStringLiteral("Caixa"));
    const int lax = addProfile(QStringLiteral("Visitante"));
    PasswordPolicyStore::SetProfileMinimum(s(), strict, 14);
    PasswordPolicyStore::SetProfileMinimum(s(), lax, 6);
    // MinimumFor works on the policy passed in; p is never saved here. Once profileMinimum is set
    // the result is the larger of the policy's 8 and the profile's own value: 14 for strict, 8 for
    // lax, and 8 for id 0, for which no minimum was set.
    PasswordPolicy p;
    EXPECT_EQ(PasswordPolicyStore::MinimumFor(s(), p, strict), 8); // not allowed
    p.profileMinimum = true;
    EXPECT_EQ(PasswordPolicyStore::MinimumFor(s(), p, strict), 14);
    EXPECT_EQ(PasswordPolicyStore::MinimumFor(s(), p, lax), 8);
    EXPECT_EQ(PasswordPolicyStore::MinimumFor(s(), p, 0), 8);
    PasswordPolicyStore::SetProfileMinimum(s(), strict, 0);
    EXPECT_EQ(PasswordPolicyStore::ProfileMinimum(s(), strict), 0);
    EXPECT_EQ(PasswordPolicyStore::ProfileMinimums(s()).value(lax), 6);
}

// Saving a stricter policy that asks for it marks every account but the
// superuser; a looser or equal one marks nobody.
TEST_F(PasswordPolicyStoreTest, StricterPolicyMarksEveryAccountForAChange)
{
    const int ana = addUser(QStringLiteral("ana"));
    const int bia = addUser(QStringLiteral("bia"));
    PasswordPolicy p;
    p.changeWhenStricter = true;
    EXPECT_EQ(PasswordPolicyStore::Save(s(), p), 0);
    p.minLength = 10;
    EXPECT_EQ(PasswordPolicyStore::Save(s(), p), 2);
    EXPECT_TRUE(ForcedPasswordChange::IsRequired(s(), ana));
    EXPECT_TRUE(ForcedPasswordChange::IsRequired(s(), bia));
    EXPECT_FALSE(ForcedPasswordChange::IsRequired(s(), 1)); // master
    // Cleared first, so a mark found at the end could only come from the next save.
    ForcedPasswordChange::Clear(s(), ana);
    // 9 is above the default 8 but below the stored 10: strictness is judged against the last
    // saved policy, so nobody is marked.
    p.minLength = 9;
    EXPECT_EQ(PasswordPolicyStore::Save(s(), p), 0);
    EXPECT_FALSE(ForcedPasswordChange::IsRequired(s(), ana));
}

} // namespace
