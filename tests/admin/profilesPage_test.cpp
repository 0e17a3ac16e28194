// The profiles page: list and data sub-pages, "Novo Perfil", "Mudar dados",
// "Acessos" and "Eliminar Perfil".
#include "pagesfixture.h"

#include <gtest/gtest.h>

namespace {

using State = odb::Table::State;
// GoogleTest has no printer of its own for QString, so comparing std::string keeps the message of
// a failed check readable.
std::string s(const QString &text) { return text.toStdString(); }

class ProfilesPageTest : public PagesFixture
{
protected:
    int profiles() { return count(QStringLiteral("Select count(*) From Profiles")); }
    int paccessRows() { return count(QStringLiteral("Select count(*) From PAccess")); }
    // The description goes into the SQL text as it stands, so it must hold no single quote.
    int profId(const QString &description)
    {
        return scalar(QStringLiteral("Select PROF_ID From Profiles Where PROF_DESCRIPTION='%1'")
                          .arg(description)).toInt();
    }
};

TEST_F(ProfilesPageTest, NoProfileDisablesEverythingButNewProfile)
{
    openWindow();
    window->PageControl->setCurrentWidget(window->tsProfiles);
    EXPECT_FALSE(window->sbChangeProfileData->isEnabled());
    EXPECT_FALSE(window->sbProfileAccess->isEnabled());
    EXPECT_FALSE(window->sbDeleteProfile->isEnabled());
    EXPECT_FALSE(window->pcProfiles->isEnabled());
    // Called directly, because a click on a disabled button would not reach the handlers. Without
    // a profile both must end without showing any message.
    window->sbChangeProfileDataClick();
    window->sbDeleteProfileClick();
    EXPECT_TRUE(scripted->texts().isEmpty());

    newProfile(QStringLiteral("Caixa"));
    EXPECT_TRUE(window->sbChangeProfileData->isEnabled());
    EXPECT_TRUE(window->sbDeleteProfile->isEnabled());
    EXPECT_TRUE(window->pcProfiles->isEnabled());
}

TEST_F(ProfilesPageTest, NewProfileHasOneFalseRightPerItemAndDefaults)
{
    openWindow();
    newProfile(QStringLiteral("Caixa"));
    ASSERT_TRUE(scripted->texts().isEmpty()) << s(scripted->texts().join('|'));
    const int id = profId(QStringLiteral("Caixa"));
    // One digit for each menu item, 0 meaning not authorized: three items and one profile give
    // "000" and three PAccess rows.
    EXPECT_EQ(s(profileRights(id)), "000");
    EXPECT_EQ(paccessRows(), 3);
    // Moves the table to the new row, since the field checks below read its current record.
    module->tblProfiles->findKey({QStringLiteral("Caixa")});
    EXPECT_EQ(s(module->tblProfiles->fieldByName(QStringLiteral("CalcMustChangePwd"))->asString()),
              "Sim");
    EXPECT_EQ(scalar(QStringLiteral("Select HIDE_DISABLE_MENU From Profiles Where PROF_ID=%1").arg(id)).toInt(), 0);
    EXPECT_EQ(s(module->tblProfiles->fieldByName(QStringLiteral("ItemNotAutorized"))->asString()), "");
}

TEST_F(ProfilesPageTest, DuplicateDescriptionStoresNothing)
{
    addProfile(QStringLiteral("Caixa"));
    openWindow();
    // Counted after the opening, so that the comparison covers only what newProfile does.
    const int rows = paccessRows();
    newProfile(QStringLiteral("Caixa"));
    ASSERT_EQ(scripted->messages().size(), 1);
    EXPECT_EQ(profiles(), 1);
    EXPECT_EQ(paccessRows(), rows);
    // The refused insert must not stay pending in the table.
    EXPECT_EQ(module->tblProfiles->state(), State::Browse);
}

TEST_F(ProfilesPageTest, AFailureStoresNoProfileAndNoRights)
{
    openWindow();
    int rows = 0;
    // Lets the first rights row through and throws on the second, when the new profile's rights
    // are half written. Both tables must still end up empty, which shows that the profile and its
    // rights are stored together or not at all.
    module->tblPAccess->setHandler(odb::Table::Event::BeforePost, [&](odb::Table &) {
        if (++rows == 2)
            throw Exception(QStringLiteral("disk full"));
    });
    newProfile(QStringLiteral("Caixa"));
    EXPECT_EQ(scripted->texts(), QStringList({QStringLiteral("disk full")}));
    EXPECT_EQ(profiles(), 0);
    EXPECT_EQ(paccessRows(), 0);
    EXPECT_EQ(module->tblProfiles->state(), State::Browse);
    EXPECT_FALSE(window->sbDeleteProfile->isEnabled());
}

TEST_F(ProfilesPageTest, IntervalFollowsMustChangeAndKeepsItsValue)
{
    const int id = addProfile(QStringLiteral("Caixa"));
    exec(QStringLiteral("Update Profiles Set INTERVAL_CHANGE_PWD=30 Where PROF_ID=%1").arg(id));
    // The 30 was written with plain SQL, past the table component, so the refresh is needed before
    // the page can show it.
    module->tblProfiles->refresh();
    openWindow();
    window->PageControl->setCurrentWidget(window->tsProfiles);
    window->sbChangeProfileDataClick();
    EXPECT_EQ(window->pcProfiles->currentWidget(), window->tsProfilesData);
    EXPECT_EQ(module->tblProfiles->state(), State::Edit);
    EXPECT_TRUE(window->DBEdit6->isEnabled());
    // Turns the must-change flag off. This disables the interval but must not clear it: 30 stays
    // in the edit, and leaving the page posts the record with 30 still stored.
    window->cbxMUST_CHANGE_PWD->click();
    EXPECT_FALSE(window->DBEdit6->isEnabled());
    EXPECT_EQ(s(window->DBEdit6->text()), "30");
    window->tsProfilesDataExit();
    EXPECT_EQ(module->tblProfiles->state(), State::Browse);
    EXPECT_EQ(scalar(QStringLiteral("Select INTERVAL_CHANGE_PWD From Profiles")).toInt(), 30);
    window->cbxMUST_CHANGE_PWD->click();
    EXPECT_TRUE(window->DBEdit6->isEnabled());
    EXPECT_EQ(s(window->DBEdit6->text()), "30");
}

// The group's index is one less than HIDE_DISABLE_MENU: 0 gives -1, no button chosen, and 2 gives
// 1, the second button.
TEST_F(ProfilesPageTest, HiddenOrDisabledShowsInTheRadioGroup)
{
    addProfile(QStringLiteral("A"), 0);
    addProfile(QStringLiteral("B"), 2);
    openWindow();
    module->tblProfiles->first();
    window->PageControl->setCurrentWidget(window->tsProfiles);
    EXPECT_EQ(window->rgpHIDE_DISABLE_MENU->itemIndex(), -1);
    module->tblProfiles->next();
    EXPECT_EQ(window->rgpHIDE_DISABLE_MENU->itemIndex(), 1);
}

TEST_F(ProfilesPageTest, DeleteAnsweredNoKeepsAllAndYesFreesItsUsers)
{
    const int caixa = addProfile(QStringLiteral("Caixa"));
    const int ana = addUser(QStringLiteral("ana"), caixa);
    openWindow();
    // Gives the user every right, so that the final "111" shows that deleting the profile leaves
    // the user's own rights alone.
    exec(QStringLiteral("Update UAccess Set AUTHORIZED=1 Where USER_ID=%1").arg(ana));
    window->PageControl->setCurrentWidget(window->tsProfiles);
    // Entering and leaving the data sub-page keeps it current with nothing left in edit. The
    // answer No must then leave it there, while Yes must go back to the list.
    window->sbChangeProfileDataClick();
    window->tsProfilesDataExit();

    scripted->answerMessages({MbNo});
    window->sbDeleteProfileClick();
    EXPECT_EQ(scripted->texts(), QStringList({Catalog::format(40012, QStringLiteral("Caixa"))}));
    EXPECT_EQ(profiles(), 1);
    EXPECT_EQ(paccessRows(), 3);
    EXPECT_EQ(userValue(QStringLiteral("ana"), "PROFILE_ID").toInt(), caixa);
    EXPECT_EQ(window->pcProfiles->currentWidget(), window->tsProfilesData);

    scripted->clear();
    // Two answers are queued: Yes for the question and Ok for the message that follows it.
    scripted->answerMessages({MbYes, MbOk});
    window->sbDeleteProfileClick();
    EXPECT_EQ(profiles(), 0);
    EXPECT_EQ(paccessRows(), 0);
    // The user stays but no longer belongs to a profile; a null PROFILE_ID also reads as 0 here.
    EXPECT_EQ(userValue(QStringLiteral("ana"), "PROFILE_ID").toInt(), 0);
    EXPECT_EQ(s(userRights(ana)), "111");
    EXPECT_EQ(window->pcProfiles->currentWidget(), window->tsProfilesList);
    EXPECT_FALSE(window->sbDeleteProfile->isEnabled());
}

TEST_F(ProfilesPageTest, AccessShowsTheProfilesSubPage)
{
    addProfile(QStringLiteral("Caixa"));
    openWindow();
    // Called with the profiles page not selected first: the handler has to switch both the outer
    // pages and the sub-pages of tsPrograms.
    window->sbProfileAccessClick();
    EXPECT_EQ(window->PageControl->currentWidget(), window->tsPrograms);
    EXPECT_EQ(window->pcPrograms->currentWidget(), window->tsAccessProfiles);
}

} // namespace
