// The access page: loading rights into the tree, toggling, Apply, Restore,
// Restore from profile and the update of a profile's users.

#include "tests/admin/adminfixture.h"
#include "texts/catalog.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

namespace {

// Users master (1), ana (2, profile Caixa) and bia (3, no profile);
// profiles Caixa (1) and Gerente (2); the menu
//   Arquivo (1): Novo (2), Exportar (3): PDF (4), CSV (5)
//   Ajuda (6): Sobre (7)
class AccessTest : public AdminFixture
{
protected:
    // The SQL in the tests spells out the identifiers listed above, so a change to what is added
    // here, or to its order, must be carried into those literals and into the expected state
    // strings.
    void SetUp() override
    {
        AdminFixture::SetUp();
        caixa = addProfile(QStringLiteral("Caixa"));
        gerente = addProfile(QStringLiteral("Gerente"));
        ana = addUser(QStringLiteral("ana"), caixa);
        bia = addUser(QStringLiteral("bia"));
        QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
        addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
        QMenu *exportMenu = addSubMenu(file, QStringLiteral("mExportar"), QStringLiteral("&Exportar"));
        addItem(exportMenu, QStringLiteral("mPdf"), QStringLiteral("PDF"));
        addItem(exportMenu, QStringLiteral("mCsv"), QStringLiteral("CSV"));
        QMenu *help = addMenu(QStringLiteral("mAjuda"), QStringLiteral("A&juda"));
        addItem(help, QStringLiteral("mSobre"), QStringLiteral("&Sobre..."));
        prepare();
        // As the component leaves them when it opens the tables.
        module->tblProfiles->first();
    }

    // Shows the window (its activation hides master) and switches to the
    // access page as the administrator does.
    void enterAccessPage()
    {
        // Shown before the page is switched: with master filtered out by then, the page finds ana
        // as the current user and loads her rights.
        window->show();
        window->PageControl->setCurrentWidget(window->tsPrograms);
    }
    void showProfilesSubPage() { window->pcPrograms->setCurrentWidget(window->tsAccessProfiles); }
    void showUsersSubPage() { window->pcPrograms->setCurrentWidget(window->tsAccessUsers); }

    // Sets node states from "Text=state" pairs.
    void setStates(const QString &pairs)
    {
        // The numbers are the tree's states: 0 neutral, 1 authorized, 2 refused. Pairs are split
        // at blanks and "=", so this works for node texts that contain neither.
        for (const QString &pair : pairs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = pair.split(QLatin1Char('='));
            window->MenuItems->setState(node(parts.at(0)), parts.at(1).toInt());
        }
    }
    // The states of the nodes after the root, "Text=state" joined by " ".
    QString states() const
    {
        QStringList result;
        const QList<QTreeWidgetItem *> nodes = window->MenuItems->nodes();
        // Starts at 1 because node 0 is the root, which rootState() covers. The order is parent
        // before children, so an expected string reads like the menu from top to bottom.
        for (int i = 1; i < nodes.size(); ++i)
            result.append(nodes.at(i)->text(0) + QLatin1Char('=')
                          + QString::number(TAccessTree::state(nodes.at(i))));
        return result.join(QLatin1Char(' '));
    }
    int rootState() const { return TAccessTree::state(window->MenuItems->topLevelItem(0)); }

    int caixa = 0;
    int gerente = 0;
    int ana = 0;
    int bia = 0;
};

// A press flips the node and then adjusts its relatives. Authorizing goes up through the
// ancestors; refusing goes down the subtree and then up, where a parent stays authorized as long
// as one child is. In the third case PDF goes from 1 to 2 while CSV is still 1, so Exportar keeps
// 1 and Arquivo goes from 2 to 1. A neutral node keeps 0 when pressed, yet its ancestors become 1;
// refusing a branch turns neutral nodes below it into 2.
TEST_F(AccessTest, TogglePassesKeepParentsAndChildrenConsistent)
{
    const struct {
        const char *name;
        const char *before;
        const char *pressed;
        const char *after;
    } cases[] = {
        {"authorizing a child authorizes every ancestor",
         "Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2", "PDF",
         "Arquivo=1 Novo=2 Exportar=1 PDF=1 CSV=2 Ajuda=2 Sobre=2"},
        {"refusing the last authorized child refuses the parent, and so on up",
         "Arquivo=1 Novo=2 Exportar=1 PDF=1 CSV=2 Ajuda=2 Sobre=2", "PDF",
         "Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"},
        {"an authorized sibling keeps the parent, whose parent is authorized",
         "Arquivo=2 Novo=2 Exportar=1 PDF=1 CSV=1 Ajuda=2 Sobre=2", "PDF",
         "Arquivo=1 Novo=2 Exportar=1 PDF=2 CSV=1 Ajuda=2 Sobre=2"},
        {"refusing a branch refuses its whole subtree",
         "Arquivo=1 Novo=1 Exportar=1 PDF=1 CSV=1 Ajuda=2 Sobre=2", "Exportar",
         "Arquivo=1 Novo=1 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"},
        {"authorizing a branch leaves its children",
         "Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2", "Exportar",
         "Arquivo=1 Novo=2 Exportar=1 PDF=2 CSV=2 Ajuda=2 Sobre=2"},
        {"a neutral node stays neutral and authorizes its parent",
         "Arquivo=2 Novo=0 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2", "Novo",
         "Arquivo=1 Novo=0 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"},
        {"a neutral node under a neutral parent still authorizes it",
         "Arquivo=0 Novo=0 Exportar=0 PDF=0 CSV=0 Ajuda=2 Sobre=2", "CSV",
         "Arquivo=1 Novo=0 Exportar=1 PDF=0 CSV=0 Ajuda=2 Sobre=2"},
        {"a child of the root toggles; the root stays neutral",
         "Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2", "Ajuda",
         "Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=1 Sobre=2"},
        {"refusing a child of the root refuses its subtree",
         "Arquivo=1 Novo=1 Exportar=1 PDF=1 CSV=0 Ajuda=2 Sobre=2", "Arquivo",
         "Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"},
    };
    for (const auto &c : cases) {
        // Names the case in a failure message; since the checks are EXPECT and not ASSERT, the
        // cases after a failed one still run.
        SCOPED_TRACE(c.name);
        // Each case gives a state for every node below the root, so nothing of the case before it
        // is left in the tree.
        setStates(QLatin1String(c.before));
        window->ToggleNode(node(QLatin1String(c.pressed)));
        EXPECT_EQ(states(), QLatin1String(c.after));
        EXPECT_EQ(rootState(), TAccessTree::Neutral);
    }
}

// Gives ana's rows each form a stored right can take: 1, 0, NULL and no row at all. Everything but
// 1 shows as refused (2).
TEST_F(AccessTest, LoadShowsTheCurrentUsersRightsAndAddsAMissingRowNotAuthorized)
{
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = 2 and MENU_ID in (1, 3, 4)"));
    exec(QStringLiteral("update UAccess set AUTHORIZED = NULL where USER_ID = 2 and MENU_ID = 7"));
    exec(QStringLiteral("delete from UAccess where USER_ID = 2 and MENU_ID = 5"));

    enterAccessPage();

    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário ana"));
    EXPECT_EQ(states(), QStringLiteral("Arquivo=1 Novo=2 Exportar=1 PDF=1 CSV=2 Ajuda=2 Sobre=2"));
    EXPECT_EQ(rootState(), TAccessTree::Neutral);
    // Menu entry 5 comes last because its deleted row was added again at the end of the table,
    // with 0. Entry 7 is still NULL ("-"): loading fills in missing rows but does not rewrite the
    // ones that exist.
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=1 2=0 3=1 4=1 6=0 7=- 5=0"));
    EXPECT_EQ(window->ConnectedSource(), module->dsUsers);
}

// A node is tied to its registry row by more than its position in the menu: once the caption
// differs, Novo has no row to match and loads as neutral although ana's right for entry 2 is still
// stored.
TEST_F(AccessTest, NodeWithoutAMatchingRegistryRowIsNeutral)
{
    // The caption no longer matches (as for the first of two items whose
    // names differ only in case): no registry row for the node.
    exec(QStringLiteral("update Progs set MENU_CAPTION = 'Outro' where MENU_ID = 2"));
    const QString rightsBefore = userRights();

    enterAccessPage();
    // The press leaves Novo at 0 but authorizes its parent Arquivo, which gives Apply one real
    // change to write.
    window->ToggleNode(node(QStringLiteral("Novo")));
    window->sbApplyClick();

    EXPECT_EQ(states(), QStringLiteral("Arquivo=1 Novo=0 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"));
    // Apply wrote Arquivo only.
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=1 2=0 3=0 4=0 5=0 6=0 7=0"));
    // 3 users with 7 menu entries each make 21 rows: the neutral node neither lost its row nor
    // gained a second one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 21);
    Q_UNUSED(rightsBefore);
}

// Profiles differ from users here: a missing profile row shows as neutral and is not created,
// where a missing user row is added as refused.
TEST_F(AccessTest, ProfileWithoutARightsRowShowsNeutralAndNothingIsAdded)
{
    exec(QStringLiteral("delete from PAccess where PROF_ID = 1 and MENU_ID = 4"));
    exec(QStringLiteral("update PAccess set AUTHORIZED = 1 where PROF_ID = 1 and MENU_ID = 5"));

    enterAccessPage();
    showProfilesSubPage();

    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o perfil Caixa"));
    EXPECT_EQ(window->ConnectedSource(), module->dsProfiles);
    // CSV is 1 under a refused Exportar: loading shows the rows as they are stored and does not
    // adjust parents, which happens on a press.
    EXPECT_EQ(states(), QStringLiteral("Arquivo=2 Novo=2 Exportar=2 PDF=0 CSV=1 Ajuda=2 Sobre=2"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess where PROF_ID = 1")), 6);

    // Pressing cannot authorize it, and Apply writes nothing for it.
    window->ToggleNode(node(QStringLiteral("PDF")));
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("PDF"))), TAccessTree::Neutral);
    window->sbApplyClick();
    // The press on PDF authorized Exportar and Arquivo, so entries 3 and 1 are now 1. CSV keeps
    // its 1, and there is still no row for entry 4.
    EXPECT_EQ(profileRightsOf(caixa), QStringLiteral("1=1 2=0 3=1 5=1 6=0 7=0"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess where PROF_ID = 1")), 6);
}

// Moving to another user with unapplied toggles asks first; answered No,
// the toggles are lost and nothing is stored.
TEST_F(AccessTest, TogglesAreLostWhenAnotherUserBecomesCurrentAndTheQuestionIsAnsweredNo)
{
    enterAccessPage();
    window->ToggleNode(node(QStringLiteral("PDF")));
    window->ToggleNode(node(QStringLiteral("Sobre")));
    const QString stored = userRights();
    // Forgets what was recorded while the page was opened, so that texts() below holds just the
    // question asked by the move.
    scripted->clear();
    // The answer has to be in place before next(), because the question comes up while the table
    // is moving.
    scripted->answerMessages({MbNo});

    module->tblUsers->next(); // bia
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::format(40130, QStringLiteral("ana"))});
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário bia"));
    // Coming back loads ana's rows again, so the refused states checked below are the stored ones
    // and not what was left in the tree.
    module->tblUsers->prior(); // ana again

    EXPECT_EQ(userRights(), stored);
    EXPECT_EQ(states(), QStringLiteral("Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"));
}

TEST_F(AccessTest, ApplyWritesTheTreeIntoTheCurrentUsersRowsOnly)
{
    // Starts entry 2 as NULL to show that Apply writes a definite value: the node loads as refused
    // and its row ends up as 0.
    exec(QStringLiteral("update UAccess set AUTHORIZED = NULL where USER_ID = 2 and MENU_ID = 2"));
    enterAccessPage();
    window->ToggleNode(node(QStringLiteral("PDF")));
    window->ToggleNode(node(QStringLiteral("Sobre")));
    // Everything Apply must leave alone: the rows of bia, those of master (identifier 1) and all
    // profile rights.
    const QString others = userRightsOf(bia) + QLatin1Char('|') + userRightsOf(1) + QLatin1Char('|')
                           + profileRights();
    scripted->clear();

    window->sbApplyClick();

    // PDF brought its ancestors Exportar and Arquivo with it (4, 3, 1) and Sobre brought Ajuda (7,
    // 6). Novo and CSV were not touched and are written as 0.
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=1 2=0 3=1 4=1 5=0 6=1 7=1"));
    EXPECT_EQ(userRightsOf(bia) + QLatin1Char('|') + userRightsOf(1) + QLatin1Char('|')
                  + profileRights(),
              others);
    // The tree stays as it was; the busy cursor came and went.
    EXPECT_EQ(states(), QStringLiteral("Arquivo=1 Novo=2 Exportar=1 PDF=1 CSV=2 Ajuda=1 Sobre=1"));
    EXPECT_EQ(scripted->busyCount(), 1);
    // A depth of 0 means that the busy cursor was released as often as it was set.
    EXPECT_EQ(scripted->busyDepth(), 0);
}

TEST_F(AccessTest, ApplyOnTheProfilesSubPageChangesOnlyThatProfile)
{
    enterAccessPage();
    showProfilesSubPage();
    // Caixa is the current profile, since SetUp() left the table on its first row. Novo takes
    // Arquivo with it, hence 1 for entries 1 and 2 below.
    window->ToggleNode(node(QStringLiteral("Novo")));
    const QString before = userRights() + QLatin1Char('|') + profileRightsOf(gerente);

    window->sbApplyClick();

    EXPECT_EQ(profileRightsOf(caixa), QStringLiteral("1=1 2=1 3=0 4=0 5=0 6=0 7=0"));
    EXPECT_EQ(userRights() + QLatin1Char('|') + profileRightsOf(gerente), before);
}

// A failure part way through Apply leaves the owner's rights as they were.
TEST_F(AccessTest, FailedApplyWritesNothing)
{
    enterAccessPage();
    // The two presses change five nodes (PDF, Exportar, Arquivo, Sobre, Ajuda), so a third post is
    // reached even if unchanged rows are skipped.
    window->ToggleNode(node(QStringLiteral("PDF")));
    window->ToggleNode(node(QStringLiteral("Sobre")));
    const QString before = userRights();
    int posts = 0;
    module->tblUAccess->setHandler(odb::Table::Event::BeforePost, [&posts](odb::Table &) {
        // Fails at the third post and not the first, so that two rows have already been posted and
        // must be taken back for the rights to be unchanged.
        if (++posts == 3)
            throw std::runtime_error("disk full");
    });

    EXPECT_THROW(window->sbApplyClick(), std::runtime_error);

    // The handler holds a reference to the local posts, so it is removed before that variable goes
    // out of scope.
    module->tblUAccess->setHandler(odb::Table::Event::BeforePost, {});
    EXPECT_EQ(userRights(), before);
    // The table must not be left in the edit that the exception interrupted, or the next move or
    // edit would start from a half-changed row.
    EXPECT_EQ(module->tblUAccess->state(), odb::Table::State::Browse);
    EXPECT_EQ(scripted->busyDepth(), 0);
}

TEST_F(AccessTest, RestoreDropsUnappliedToggles)
{
    // Ajuda is stored as 1 so that the restore has to bring back an authorized node as well: a
    // restore that merely refused everything would fail here.
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = 2 and MENU_ID = 6"));
    enterAccessPage();
    window->ToggleNode(node(QStringLiteral("PDF")));
    // Ajuda was loaded as 1, so this press refuses it, while the press on PDF authorizes; both
    // directions have to be undone.
    window->ToggleNode(node(QStringLiteral("Ajuda")));

    window->sbRestoreClick();

    EXPECT_EQ(states(), QStringLiteral("Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=1 Sobre=2"));
}

TEST_F(AccessTest, RestoreFromProfileCopiesTheUsersProfileRights)
{
    exec(QStringLiteral("update PAccess set AUTHORIZED = 1 where PROF_ID = 1"));
    // Takes a row away to show that the copy still reaches every menu entry: opening the page adds
    // the row again before the button is pressed.
    exec(QStringLiteral("delete from UAccess where USER_ID = 2 and MENU_ID = 7"));
    enterAccessPage();
    // An ASSERT, because with another user current the rest would check the wrong rows.
    ASSERT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário ana"));

    window->sbRestoreProfileClick();

    // Every row of ana (the one re-added by the first load included).
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=1 2=1 3=1 4=1 5=1 6=1 7=1"));
    // The tree is loaded again after the copy, so it shows the new rights without a further step.
    EXPECT_EQ(states(), QStringLiteral("Arquivo=1 Novo=1 Exportar=1 PDF=1 CSV=1 Ajuda=1 Sobre=1"));
}

TEST_F(AccessTest, RestoreFromProfileForAUserWithoutProfileEmptiesEveryRight)
{
    // Starts from 1 everywhere, so that an emptied right cannot be mistaken for one that was never
    // set.
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = 3"));
    enterAccessPage();
    module->tblUsers->next(); // bia

    window->sbRestoreProfileClick();

    // "-" is NULL: without a profile the rows are kept and their rights emptied, not set to 0. The
    // tree shows NULL as refused, so its states alone could not tell the two apart.
    EXPECT_EQ(userRightsOf(bia), QStringLiteral("1=- 2=- 3=- 4=- 5=- 6=- 7=-"));
    EXPECT_EQ(states(), QStringLiteral("Arquivo=2 Novo=2 Exportar=2 PDF=2 CSV=2 Ajuda=2 Sobre=2"));
}

// ana was given a profile that no longer exists. Her rights must stay at 1, unlike those of a user
// without a profile, which are emptied while there are profiles in the table.
TEST_F(AccessTest, RestoreFromProfileDoesNothingWithoutAnyProfile)
{
    exec(QStringLiteral("delete from PAccess"));
    exec(QStringLiteral("delete from Profiles"));
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = 2"));
    // The rows were deleted by SQL, so the open table has to read again to find itself empty.
    module->tblProfiles->refresh();
    enterAccessPage();
    const QString before = userRights();
    scripted->clear();

    window->sbRestoreProfileClick();

    EXPECT_EQ(userRights(), before);
    // No busy cursor at all: the button gives up before it starts any work.
    EXPECT_EQ(scripted->busyCount(), 0);
}

TEST_F(AccessTest, UpdateUsersCopiesTheProfileToEveryUserOfItMasterIncluded)
{
    // Gives master the profile as well. The users list filters master out, so the update has to
    // reach past that filter to change these rows.
    exec(QStringLiteral("update Users set PROFILE_ID = 1 where USER_ID = 1"));
    exec(QStringLiteral("update PAccess set AUTHORIZED = 1 where PROF_ID = 1 and MENU_ID in (2, 7)"));
    enterAccessPage();
    showProfilesSubPage();
    ASSERT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o perfil Caixa"));
    window->ToggleNode(node(QStringLiteral("PDF"))); // not applied: not passed on
    const QString biaBefore = userRightsOf(bia);

    window->sbRestoreProfileClick();

    // The stored profile is copied as it is: Novo (2) and Sobre (7) are 1 while their parents stay
    // 0. The press on PDF would have set entries 1, 3 and 4, which remain 0.
    EXPECT_EQ(userRightsOf(ana), QStringLiteral("1=0 2=1 3=0 4=0 5=0 6=0 7=1"));
    EXPECT_EQ(userRightsOf(1), QStringLiteral("1=0 2=1 3=0 4=0 5=0 6=0 7=1"));
    EXPECT_EQ(userRightsOf(bia), biaBefore);
    // The tree is not reloaded; the list hides master again.
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("PDF"))), TAccessTree::Authorized);
    // The filter has to be back both as text and in force; the 2 records are ana and bia.
    EXPECT_EQ(module->tblUsers->filter(), QStringLiteral("[USER_NAME]<>'master'"));
    EXPECT_TRUE(module->tblUsers->isFiltered());
    EXPECT_EQ(module->tblUsers->recordCount(), 2);
}

TEST_F(AccessTest, UpdateUsersOfAnUnusedProfileChangesNothing)
{
    // Sets every right of Gerente to 1, so that a copy to the wrong user would show as a change.
    exec(QStringLiteral("update PAccess set AUTHORIZED = 1 where PROF_ID = 2"));
    enterAccessPage();
    showProfilesSubPage();
    module->tblProfiles->next(); // Gerente: nobody has it
    ASSERT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o perfil Gerente"));
    const QString before = userRights();

    window->sbRestoreProfileClick();

    EXPECT_EQ(userRights(), before);
    EXPECT_EQ(module->tblUsers->filter(), QStringLiteral("[USER_NAME]<>'master'"));
    EXPECT_TRUE(module->tblUsers->isFiltered());
    EXPECT_EQ(module->tblUsers->recordCount(), 2);
    // Searching respects the filter too: master cannot be reached by name once the update is over.
    EXPECT_FALSE(module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("master")}));
}

// Walks through the page's ways in and out with one window. At each point at most one of the two
// sources drives the tree; if both did, a move in the hidden list would replace the rights on
// screen.
TEST_F(AccessTest, SubPageChangeSetsCaptionsHintsAndTheOneConnectedSource)
{
    enterAccessPage();
    EXPECT_EQ(window->ConnectedSource(), module->dsUsers);
    EXPECT_EQ(window->sbRestoreProfile->text(), QStringLiteral("Restaurar do Perfil"));
    EXPECT_EQ(window->sbApply->toolTip(),
              QStringLiteral("Aplica as mudanças de permissão de acesso para o usuário"));
    EXPECT_EQ(window->sbRestore->toolTip(), QStringLiteral("Restaura as permissões de acesso do usuário"));
    EXPECT_EQ(window->sbRestoreProfile->toolTip(),
              QStringLiteral("Restaura as permissões de acesso do usuário desde seu perfil"));

    showProfilesSubPage();
    EXPECT_EQ(window->ConnectedSource(), module->dsProfiles);
    EXPECT_EQ(window->sbRestoreProfile->text(), QStringLiteral("Atualizar Usuários"));
    EXPECT_EQ(window->sbRestoreProfile->toolTip(),
              QStringLiteral("Atualiza as permissões de acesso de todos os usuários com esse perfil"));
    EXPECT_EQ(window->sbRestore->toolTip(), QStringLiteral("Restaura as permissões de acesso do perfil"));
    EXPECT_EQ(window->sbApply->toolTip(),
              QStringLiteral("Aplica as mudanças de permissão de acesso para o perfil"));
    // Moving the users list no longer reloads the tree.
    module->tblUsers->next();
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o perfil Caixa"));

    showUsersSubPage();
    EXPECT_EQ(window->ConnectedSource(), module->dsUsers);
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário bia"));

    window->tsProgramsExit();
    EXPECT_EQ(window->ConnectedSource(), nullptr);
    window->tsProgramsEnter();
    EXPECT_EQ(window->ConnectedSource(), module->dsUsers);
    window->PageControl->setCurrentWidget(window->tsProfiles);
    EXPECT_EQ(window->ConnectedSource(), nullptr);
    // Connects again after the page change dropped the source, so that the close query has
    // something to disconnect.
    window->tsProgramsEnter();
    // Starts as false, so the true checked below must come from the call.
    bool canClose = false;
    window->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(window->ConnectedSource(), nullptr);
}

TEST_F(AccessTest, PressOnTheRootOrOutsideANodesImageAndTextChangesNothing)
{
    enterAccessPage();
    window->resize(630, 453);
    TAccessTree *tree = window->MenuItems;
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QTreeWidgetItem *pdf = node(QStringLiteral("PDF"));
    // The positions in the cases are worked out from these rectangles, so they follow the fonts
    // and style in use instead of fixed pixels.
    const QRect pdfRect = tree->imageAndTextRect(pdf);
    const QRect exportRect = tree->imageAndTextRect(node(QStringLiteral("Exportar")));
    const QRect lastRect = tree->imageAndTextRect(node(QStringLiteral("Sobre")));
    // An empty rectangle would mean that PDF is not laid out, and the cases would then pass
    // without testing a real position.
    ASSERT_FALSE(pdfRect.isEmpty());
    const QString before = states();

    // Each case pairs a current node with a press position, and one of the two rules the press
    // out. With no selected node the position is a good one, the middle of PDF, so the missing
    // selection is the sole reason for nothing to change.
    const struct {
        const char *name;
        QTreeWidgetItem *current;
        QPoint pos;
    } cases[] = {
        {"the root node", root, tree->imageAndTextRect(root).center()},
        {"the blank right of a text", pdf, QPoint(pdfRect.right() + 40, pdfRect.center().y())},
        {"the indentation left of the image", pdf, QPoint(pdfRect.left() - 4, pdfRect.center().y())},
        {"below the last node", pdf, QPoint(lastRect.center().x(), lastRect.bottom() + 30)},
        {"no selected node", nullptr, pdfRect.center()},
        {"the expand button", node(QStringLiteral("Exportar")),
         QPoint(exportRect.left() - tree->indentation() / 2, exportRect.center().y())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tree->setCurrentItem(c.current);
        // clear() on the selection model drops the selection together with the current index, so
        // the handler finds no node either way.
        if (!c.current)
            tree->selectionModel()->clear();
        // The handler is called directly: a real click would first make the node under the pointer
        // current and undo the setup of the case.
        window->MenuItemsMouseDown(Qt::LeftButton, {}, c.pos);
        EXPECT_EQ(states(), before);
        EXPECT_EQ(rootState(), TAccessTree::Neutral);
    }
}

// Derives from AdminFixture and not from AccessTest, whose SetUp() would add users and profiles.
class EmptyUsersListTest : public AdminFixture
{
};

// With master the only user the list is empty: nothing is loaded and no
// rights row is made up, for master or any other identifier.
TEST_F(EmptyUsersListTest, NothingIsLoadedAndNoRowIsAdded)
{
    QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(file, QStringLiteral("mNovo"), QStringLiteral("Novo"));
    prepare();
    // Starts from no rights rows at all, so that a single row made up for any identifier shows in
    // the count below.
    exec(QStringLiteral("delete from UAccess"));

    window->show();
    window->PageControl->setCurrentWidget(window->tsPrograms);
    // Apply and Restore are pressed with no current user; neither may add rows or fail.
    window->sbApplyClick();
    window->sbRestoreClick();

    EXPECT_EQ(module->tblUsers->recordCount(), 0);
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" "));
    // The leading 0 on each line is the node's state: the menu is still shown, but with no owner
    // every node is neutral.
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n  0 Arquivo\n    0 Novo\n"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 0);

    // The profiles sub-page without profiles: the same.
    window->pcPrograms->setCurrentWidget(window->tsAccessProfiles);
    // On this sub-page the button updates a profile's users; with no profile there is nothing to
    // copy from.
    window->sbRestoreProfileClick();
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" "));
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess")), 0);
}

} // namespace
