// "Administra usuários" in the administration window: the profiles page's
// check box and the new-profile dialog's. The mark lives beside the
// profile's row (admprof), and every change of it is an audit event.
#include "pagesfixture.h"

#include "store/administrators.h"
#include "store/audittrail.h"
#include "store/securitytables.h"

#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AdministeringProfilesTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        SecurityTables::Ensure(*database, store->scrambledPassword());
    }

    odb::Store &securityStore() { return database->store(); }

    int profId(const QString &description)
    {
        return scalar(QStringLiteral("Select PROF_ID From Profiles Where PROF_DESCRIPTION='%1'").arg(description))
            .toInt();
    }

    // The administering profiles by description, in identifier order.
    QString administering()
    {
        QStringList out;
        for (int id : Administrators::AdministeringProfiles(securityStore())) {
            const QString description =
                scalar(QStringLiteral("Select PROF_DESCRIPTION From Profiles Where PROF_ID=%1").arg(id)).toString();
            out << (description.isEmpty() ? QString::number(id) : description);
        }
        return out.join(QLatin1Char(','));
    }

    // The audit events about the mark, oldest first.
    QString events()
    {
        QStringList out;
        const auto all = AuditTrail::Read(securityStore(), {});
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->detail.contains(QLatin1String("administer")))
                out.append(it->kind + QLatin1Char(':') + it->detail);
        return out.join(QLatin1Char(','));
    }

    void click(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }
};

TEST_F(AdministeringProfilesTest, ProfilesPageCheckBoxFollowsTheRowAndWritesEachChangeWithItsEvent)
{
    addProfile(QStringLiteral("Caixa"));
    const int gerencia = addProfile(QStringLiteral("Gerência"));
    Administrators::SetAdministering(securityStore(), gerencia, true);
    openWindow();
    window->PageControl->setCurrentWidget(window->tsProfiles);
    QCheckBox *box = window->cbxADMINISTERS;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), QStringLiteral("cbxADMINISTERS"));
    EXPECT_EQ(box->text(), QStringLiteral("Administra usuários"));

    goToProfile(QStringLiteral("Gerência"));
    EXPECT_TRUE(box->isChecked());
    goToProfile(QStringLiteral("Caixa"));
    EXPECT_FALSE(box->isChecked());

    // Given: Caixa marked and Gerência unmarked from the page.
    window->sbChangeProfileDataClick();
    click(box);
    goToProfile(QStringLiteral("Gerência"));
    click(box);
    // Then: the store holds exactly what the boxes said, one event each.
    EXPECT_EQ(administering(), QStringLiteral("Caixa"));
    EXPECT_EQ(events(), QStringLiteral("profile_changed:Caixa: administers users,"
                                       "profile_changed:Gerência: does not administer users"));
    // And the box shows the stored mark again when the row comes back.
    goToProfile(QStringLiteral("Caixa"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(scripted->texts().isEmpty());
}

// The new profile is stored with its mark; one that takes a deleted
// profile's identifier does not inherit that profile's mark, and an unmarked
// new profile records no change of the mark.
TEST_F(AdministeringProfilesTest, NewProfileDialogStoresTheMarkWithTheProfile)
{
    openWindow();
    driver.on<TNewProfile>([](TNewProfile &d) {
        d.DBEdit5->setText(QStringLiteral("Gerência"));
        EXPECT_EQ(d.cbxADMINISTERS->text(), QStringLiteral("Administra usuários"));
        d.cbxADMINISTERS->setFocus();
        QTest::keyClick(d.cbxADMINISTERS, Qt::Key_Space);
        guarded([&] { d.OKBtnClick(); });
    });
    guarded([this] { window->sbNewProfileClick(); });
    const int id = profId(QStringLiteral("Gerência"));
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Administrators::IsAdministeringProfile(securityStore(), id));

    Administrators::SetAdministering(securityStore(), id + 1, true); // a deleted profile's mark
    newProfile(QStringLiteral("Caixa"));
    EXPECT_EQ(profId(QStringLiteral("Caixa")), id + 1);
    EXPECT_FALSE(Administrators::IsAdministeringProfile(securityStore(), id + 1));
    EXPECT_EQ(administering(), QStringLiteral("Gerência"));
    EXPECT_EQ(events(), QStringLiteral("profile_changed:Gerência: administers users"));
    EXPECT_EQ(driver.unexpected(), 0);
}

// A cancelled dialog stores neither the profile nor a mark.
TEST_F(AdministeringProfilesTest, CancelledNewProfileStoresNoMark)
{
    openWindow();
    driver.on<TNewProfile>([](TNewProfile &d) {
        d.DBEdit5->setText(QStringLiteral("Gerência"));
        d.cbxADMINISTERS->setChecked(true);
        d.reject();
    });
    guarded([this] { window->sbNewProfileClick(); });
    EXPECT_EQ(profId(QStringLiteral("Gerência")), 0);
    EXPECT_EQ(administering(), QString());
    EXPECT_EQ(events(), QString());
}

} // namespace
