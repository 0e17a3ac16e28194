// The second factor in the administration window: the users page's strip
// with "Redefinir segundo fator", the profiles page's "Exige segundo
// fator" and the new-profile dialog's.
#include "pagesfixture.h"

#include "admin/factorstatus.h"
#include "store/audittrail.h"
#include "store/recoverycodes.h"
#include "store/secondfactor.h"
#include "store/secondfactorpolicy.h"
#include "store/securitytables.h"
#include "store/totp.h"

#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the real administration window over a store that has the security tables, and checks
// every change twice: in the widgets and through the second-factor classes that read the store.
// Tests put enrolments and profile marks into the store directly, open the window, move to a row
// and click. The audit trail is the third witness: events() boils it down to the entries about
// second factors, so a test can compare the whole history of what it did with one string.
class SecondFactorPagesTest : public PagesFixture
{
protected:
    // The base set-up has to come first, because the tables are made through its database and
    // store.
    void SetUp() override
    {
        PagesFixture::SetUp();
        SecurityTables::Ensure(*database, store->scrambledPassword());
    }

    odb::Store &securityStore() { return database->store(); }

    // A description is pasted between quotes into the query, so it must hold no apostrophe. A
    // value that is no number becomes 0, which the caller can tell from a real identifier.
    int profId(const QString &description)
    {
        return scalar(QStringLiteral("Select PROF_ID From Profiles Where PROF_DESCRIPTION='%1'").arg(description))
            .toInt();
    }

    // Gives the matching events oldest first, as "kind:detail" joined by commas. The trail is
    // walked backwards for that, since it is read newest first. An event counts if its kind starts
    // with "mfa" or its detail mentions the second factor, so other entries do not disturb the
    // comparison.
    QString events()
    {
        QStringList out;
        const auto all = AuditTrail::Read(securityStore(), {});
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->kind.startsWith(QLatin1String("mfa")) || it->detail.contains(QLatin1String("second factor")))
                out.append(it->kind + QLatin1Char(':') + it->detail);
        return out.join(QLatin1Char(','));
    }
};

TEST_F(SecondFactorPagesTest, UsersPageShowsTheEnrolmentAndResetsItAfterAsking)
{
    const int anaId = addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    // The enrolment and the codes are stored before the window opens. Neither call leaves an event
    // that events() would pick up, as the single entry expected at the end shows.
    SecondFactor::Enrol(securityStore(), anaId, Totp::GenerateSecret());
    RecoveryCodes::Generate(securityStore(), anaId);
    openWindow();
    TFactorStatus *strip = window->FactorStatus;
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->sbResetFactor->text(), QStringLiteral("Redefinir segundo fator"));

    // Going to bia before ana makes the strip change both its text and its button on a mere change
    // of row.
    goToUser(QStringLiteral("bia"));
    EXPECT_EQ(strip->FactorState->text(), Catalog::text(40467));
    EXPECT_FALSE(strip->sbResetFactor->isEnabled());
    goToUser(QStringLiteral("ana"));
    EXPECT_EQ(strip->FactorState->text(), Catalog::text(40466));
    ASSERT_TRUE(strip->sbResetFactor->isEnabled());

    // No: nothing changes.
    scripted->answerMessages({ MbNo });
    QTest::mouseClick(strip->sbResetFactor, Qt::LeftButton);
    EXPECT_TRUE(SecondFactor::IsEnrolled(securityStore(), anaId));
    // Yes: reset, said so, recorded.
    scripted->clear();
    // Two answers are needed: one for the question and one for the notice that follows a reset.
    scripted->answerMessages({ MbYes, MbOk });
    QTest::mouseClick(strip->sbResetFactor, Qt::LeftButton);
    // The earlier refusal was cleared, so these are the two texts of the second click alone.
    EXPECT_EQ(scripted->texts(),
        QStringList({ Catalog::format(40469, QStringLiteral("ana")), Catalog::format(40470, QStringLiteral("ana")) }));
    EXPECT_FALSE(SecondFactor::IsEnrolled(securityStore(), anaId));
    // Recovery codes must go with the enrolment; otherwise old codes would outlive the factor they
    // belong to.
    EXPECT_EQ(RecoveryCodes::Remaining(securityStore(), anaId), 0);
    EXPECT_EQ(strip->FactorState->text(), Catalog::text(40467));
    EXPECT_FALSE(strip->sbResetFactor->isEnabled());
    // One entry for two clicks: the one answered No is not recorded.
    EXPECT_EQ(events(), QStringLiteral("mfa_reset:ana"));
}

// The superuser has no profile nor a row in the list: the strip holds the
// site setting, which only the superuser may change.
TEST_F(SecondFactorPagesTest, OnlyTheSuperuserChangesItsOwnRequirement)
{
    addUser(QStringLiteral("ana"));
    AuditTrail::setActor(QStringLiteral("ana"));
    openWindow();
    QCheckBox *box = window->FactorStatus->cbxSuperuserFactor;
    EXPECT_EQ(box->text(), QStringLiteral("Superusuário exige segundo fator"));
    EXPECT_FALSE(box->isEnabled());
    // The actor is changed between two windows, so the second one is built for the superuser.
    closeWindow();

    AuditTrail::setActor(QStringLiteral("master"));
    openWindow();
    box = window->FactorStatus->cbxSuperuserFactor;
    ASSERT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    // The click lands 4 pixels from the left edge, on the indicator. The default position is the
    // widget's centre, which in a wide check box can lie beyond the text, where a click toggles
    // nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_TRUE(SecondFactorPolicy::Read(securityStore()).superuser);
    // Reading the flag back proves that it was stored; this proves that the policy acts on it.
    EXPECT_TRUE(SecondFactorPolicy::Required(securityStore(), true, 0));
    EXPECT_EQ(SecondFactorPolicy::Read(securityStore()).digits, 6); // the rest kept
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_FALSE(SecondFactorPolicy::Read(securityStore()).superuser);
    EXPECT_EQ(events(), QStringLiteral("user_changed:master: second factor required,"
                                       "user_changed:master: second factor not required"));
    // The actor is static and would otherwise carry over into the next test.
    AuditTrail::setActor(QString());
}

TEST_F(SecondFactorPagesTest, ProfilesPageCheckBoxFollowsTheRowAndTakesEffectWhenClicked)
{
    addProfile(QStringLiteral("Caixa"));
    const int tesouraria = addProfile(QStringLiteral("Tesouraria"));
    // Set behind the page's back, so the box has to read it from the store. This direct call
    // leaves no event, which is why the list at the end starts with Caixa.
    SecondFactorPolicy::SetProfileRequires(securityStore(), tesouraria, true);
    openWindow();
    window->PageControl->setCurrentWidget(window->tsProfiles);
    QCheckBox *box = window->cbxREQUIRE_MFA;
    EXPECT_EQ(box->text(), QStringLiteral("Exige segundo fator"));

    goToProfile(QStringLiteral("Tesouraria"));
    EXPECT_TRUE(box->isChecked());
    goToProfile(QStringLiteral("Caixa"));
    EXPECT_FALSE(box->isChecked());
    window->sbChangeProfileDataClick();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    // No post or page change comes between the click and this check: the click itself stores the
    // mark.
    EXPECT_TRUE(SecondFactorPolicy::ProfileRequires(securityStore(), profId(QStringLiteral("Caixa"))));
    goToProfile(QStringLiteral("Tesouraria"));
    // The edit began on Caixa, yet the click must change the row shown now.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_FALSE(SecondFactorPolicy::ProfileRequires(securityStore(), tesouraria));
    EXPECT_EQ(events(), QStringLiteral("profile_changed:Caixa: second factor required,"
                                       "profile_changed:Tesouraria: second factor not required"));
}

// The new profile is stored with its mark, and a new profile that takes a
// deleted one's identifier does not inherit the deleted one's mark.
TEST_F(SecondFactorPagesTest, NewProfileDialogStoresTheRequirementWithTheProfile)
{
    openWindow();
    // The handler is registered before the button is pressed, because the dialog is opened and
    // answered within that call.
    driver.on<TNewProfile>([](TNewProfile &d) {
        d.DBEdit5->setText(QStringLiteral("Tesouraria"));
        EXPECT_EQ(d.cbxREQUIRE_MFA->text(), QStringLiteral("Exige segundo fator"));
        d.cbxREQUIRE_MFA->setFocus();
        // Space toggles the focused box, which covers the keyboard way of setting the mark.
        QTest::keyClick(d.cbxREQUIRE_MFA, Qt::Key_Space);
        guarded([&] { d.OKBtnClick(); });
    });
    guarded([this] { window->sbNewProfileClick(); });
    const int id = profId(QStringLiteral("Tesouraria"));
    // Without a real identifier, id + 1 below would mean nothing, so the test stops here.
    ASSERT_GT(id, 0);
    EXPECT_TRUE(SecondFactorPolicy::ProfileRequires(securityStore(), id));

    SecondFactorPolicy::SetProfileRequires(securityStore(), id + 1, true); // a stale mark
    newProfile(QStringLiteral("Caixa"));
    // Confirms the premise of the next check: if Tesouraria got 1, the stale mark sits on 2 and
    // Caixa must really have taken 2.
    EXPECT_EQ(profId(QStringLiteral("Caixa")), id + 1);
    EXPECT_FALSE(SecondFactorPolicy::ProfileRequires(securityStore(), id + 1));
    EXPECT_EQ(driver.unexpected(), 0);
}

} // namespace
