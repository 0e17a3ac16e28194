// The access page's effective-rights aids: reasons in tool tips and behind
// "Por quê?", differences from the profile in bold, the PDF report.

#include "tests/admin/adminfixture.h"

#include "admin/rightsexplainer.h"
#include "texts/catalog.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// ana (profile Caixa, which hides refused items) may use Arquivo and Novo;
// Caixa itself allows Arquivo and Sobre. The menu
//   Arquivo (1): Novo (2), Exportar (3): PDF (4), CSV (5)
//   Ajuda (6): Sobre (7)
class RightsExplainerTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        const int caixa = addProfile(QStringLiteral("Caixa"), 1);
        addUser(QStringLiteral("ana"), caixa);
        QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
        addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
        QMenu *exportMenu = addSubMenu(file, QStringLiteral("mExportar"), QStringLiteral("&Exportar"));
        addItem(exportMenu, QStringLiteral("mPdf"), QStringLiteral("PDF"));
        addItem(exportMenu, QStringLiteral("mCsv"), QStringLiteral("CSV"));
        QMenu *help = addMenu(QStringLiteral("mAjuda"), QStringLiteral("A&juda"));
        addItem(help, QStringLiteral("mSobre"), QStringLiteral("&Sobre"));
        prepare();
        exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = 2 and MENU_ID in (1, 2)"));
        exec(QStringLiteral("update PAccess set AUTHORIZED = 1 where PROF_ID = 1 and MENU_ID in (1, 7)"));
        module->tblProfiles->first();
        window->show();
        window->PageControl->setCurrentWidget(window->tsPrograms);
    }
    TRightsExplainer *explainer() { return window->RightsExplainer; }

    // "Text:bold" of every bold node, joined by " ".
    QString boldNodes()
    {
        QStringList out;
        for (QTreeWidgetItem *n : window->MenuItems->nodes()) {
            if (n->font(0).bold())
                out << n->text(0);
        }
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(RightsExplainerTest, TipsGiveTheOutcomeAndReasonForTheShownUser)
{
    ASSERT_EQ(explainer()->userName(), QStringLiteral("ana"));
    const QString hides = Catalog::format(40205, QStringLiteral("Caixa"));
    struct Case {
        const char *node;
        QString tip;
    } cases[] = {
        {"Arquivo", Catalog::text(40199) + ": " + Catalog::text(40201)},
        {"Novo", Catalog::text(40199) + ": " + Catalog::text(40201) + "\n" + Catalog::text(40220)},
        {"Exportar", Catalog::text(40119) + ": " + Catalog::text(40202) + "; " + hides},
        {"PDF", Catalog::text(40119) + ": " + Catalog::text(40202) + "; " + hides},
        {"Sobre", Catalog::text(40119) + ": " + Catalog::text(40202) + "; " + hides + "\n"
                      + Catalog::text(40220)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(node(QLatin1String(c.node))->toolTip(0), c.tip) << c.node;
    EXPECT_EQ(boldNodes(), QStringLiteral("Novo Sobre"));
}

// Marks and tips follow the user shown. A rights row the load adds (ana's
// row for Sobre was lost) is explained as the refused row it now is, as a
// read of the store would explain it.
TEST_F(RightsExplainerTest, MarksAndTipsFollowTheShownUserAndTheRowsTheLoadAdds)
{
    exec(QStringLiteral("delete from UAccess where USER_ID = 2 and MENU_ID = 7"));
    const int bia = addUser(QStringLiteral("bia"), 1);
    module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("bia")});
    ASSERT_EQ(explainer()->userName(), QStringLiteral("bia"));
    // bia's rights become Caixa's own: nothing differs.
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = %1 and MENU_ID in (1, 7)")
             .arg(bia));
    window->sbRestoreClick();
    EXPECT_EQ(boldNodes(), QString());
    EXPECT_FALSE(node(QStringLiteral("Sobre"))->toolTip(0).contains(Catalog::text(40220)));

    module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("ana")});
    ASSERT_EQ(explainer()->userName(), QStringLiteral("ana"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess where USER_ID = 2 and MENU_ID = 7")), 1);
    EXPECT_EQ(boldNodes(), QStringLiteral("Novo Sobre"));
    EXPECT_EQ(node(QStringLiteral("Sobre"))->toolTip(0),
              Catalog::text(40119) + ": " + Catalog::text(40202) + "; "
                  + Catalog::format(40205, QStringLiteral("Caixa")) + "\n" + Catalog::text(40220));
}

// The next user of the same profile reuses the profile's rows only while
// the store is unchanged: a change of the profile's rights shows at once.
TEST_F(RightsExplainerTest, AChangedProfileIsReadAgainForItsNextUser)
{
    const int bia = addUser(QStringLiteral("bia"), 1);
    module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("bia")});
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where USER_ID = %1 and MENU_ID in (1, 7)")
             .arg(bia));
    window->sbRestoreClick();
    ASSERT_EQ(boldNodes(), QString());
    // Caixa now allows Novo too: bia differs from it there.
    exec(QStringLiteral("update PAccess set AUTHORIZED = 1 where PROF_ID = 1 and MENU_ID = 2"));
    module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("ana")});
    EXPECT_EQ(boldNodes(), QStringLiteral("Sobre"));
    module->tblUsers->locate(QStringLiteral("USER_NAME"), {QStringLiteral("bia")});
    EXPECT_EQ(boldNodes(), QStringLiteral("Novo"));
}

TEST_F(RightsExplainerTest, WhyShowsTheSelectedNodesReasonAndProfilesClearIt)
{
    window->MenuItems->setCurrentItem(node(QStringLiteral("Exportar")));
    explainer()->actWhy->trigger();
    ASSERT_FALSE(scripted->texts().isEmpty());
    EXPECT_EQ(scripted->texts().last(),
              QStringLiteral("Exportar\n\n") + Catalog::text(40119) + ": " + Catalog::text(40202)
                  + "; " + Catalog::format(40205, QStringLiteral("Caixa")));

    window->pcPrograms->setCurrentWidget(window->tsAccessProfiles);
    EXPECT_TRUE(explainer()->userName().isEmpty());
    EXPECT_TRUE(node(QStringLiteral("Novo"))->toolTip(0).isEmpty());
    EXPECT_EQ(boldNodes(), QString());
    EXPECT_FALSE(window->sbSaveRightsPdf->isEnabled());
    explainer()->actWhy->trigger();
    EXPECT_EQ(scripted->texts().last(), Catalog::text(40222));
}

TEST_F(RightsExplainerTest, AppliedTogglesChangeTheReasonAndThePdfIsWritten)
{
    // Refusing Novo, the last authorized item of Arquivo, refuses Arquivo too.
    window->ToggleNode(node(QStringLiteral("Novo")));
    // Not applied yet: the node's hint names the lamp's new state only.
    EXPECT_EQ(node(QStringLiteral("Novo"))->toolTip(0), Catalog::text(40127));
    window->sbApplyClick();
    EXPECT_TRUE(node(QStringLiteral("Novo"))->toolTip(0).startsWith(Catalog::text(40119)));
    EXPECT_EQ(boldNodes(), QStringLiteral("Arquivo Sobre"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ana.pdf"));
    ASSERT_TRUE(explainer()->savePdf(path));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
    EXPECT_FALSE(explainer()->savePdf(dir.filePath(QStringLiteral("no/such/dir/x.pdf"))));
}

} // namespace
