// How the administration window presents itself to an administrator: grids
// that fit their values, labels that are not cut, the access tree's
// keyboard, marks and unapplied state, the owner-change question, the
// delete questions' default button and Qt's own buttons in the catalog's
// language.

#include "admin/auditpage.h"
#include "admin/lampimages.h"
#include "admin/newprofile.h"
#include "admin/newuser.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "platform/dbctrls/dbgrid.h"
#include "store/audittrail.h"
#include "platform/dialogs/qtdialogs.h"
#include "platform/dialogs/qttranslations.h"
#include "tests/admin/adminfixture.h"
#include "texts/catalog.h"
#include "texts/catalogplatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Shows the real administration window and dialogs and measures or operates their widgets, while
// scripted dialogs supply the answers to questions. A test first adds its users, profiles and
// menus, then calls prepare() and showWindow(), and calls settle() after changing pages so that
// queued layout work is done before anything is measured. Tests that go through both languages set
// the catalog before building the window or dialog, and TearDown puts Portuguese back because the
// language is shared by the whole process. The access tree tests build on the same fixture with
// two users and a small menu. The last test runs a real message box instead of the scripted ones.
class PresentationTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        Catalog::setLanguage(QStringLiteral("pt_BR"));
        AdminFixture::TearDown();
    }

    // A failed assertion here ends this helper but not the test that called it, which goes on with
    // whatever state the window has.
    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    // Lets the grids' queued fitting run.
    static void settle()
    {
        // Handling one event can post another, so a single round might stop before the columns
        // have their final widths.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Every cell's text and every title fits its column, and the columns
    // fill the grid's width when their contents leave room.
    static void expectColumnsFit(DBGrid *grid)
    {
        SCOPED_TRACE(qPrintable(grid->objectName()));
        QHeaderView *header = grid->horizontalHeader();
        // Cells and titles may use different fonts, so each is measured with its own.
        const QFontMetrics metrics(grid->font());
        const QFontMetrics titleMetrics(header->font());
        const int columns = grid->model()->columnCount();
        ASSERT_GT(columns, 0);
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            const int width = header->sectionSize(c);
            total += width;
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            // The width must be greater than the text, not equal to it, since a column also needs
            // some room around its contents.
            EXPECT_GT(width, titleMetrics.horizontalAdvance(title)) << qPrintable(title);
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString value = grid->model()->index(r, c).data().toString();
                EXPECT_GT(width, metrics.horizontalAdvance(value)) << qPrintable(value);
            }
        }
        // A larger total is allowed here, because long values may need a scroll bar. A smaller one
        // would leave an empty band.
        EXPECT_GE(total, grid->viewport()->width());
    }
};

// Values as long as the fields hold, in both catalogs: no column is cut and
// no empty band is left beside the last one.
TEST_F(PresentationTest, GridColumnsFitTheirValuesAfterLoading)
{
    const struct {
        const char *name;
        const char *language;
        const char *user;
        const char *realName;
        const char *profile;
    } cases[] = {
        {"short pt_BR", "pt_BR", "ana", "Ana", "Caixa"},
        {"short en", "en", "ana", "Ana", "Caixa"},
        {"long pt_BR", "pt_BR", "usuariolon", "Maria Aparecida dos Santos Albuquerque",
         "Perfil de descrição bem longa"},
        {"long en", "en", "usuariolon", "Maria Aparecida dos Santos Albuquerque",
         "Perfil de descrição bem longa"},
        {"wide glyphs", "pt_BR", "WWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
    };
    // Counts the cases to make their names unique. It has to stay at one digit: from the tenth
    // case on, the shortened names below would grow by a character.
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Catalog::setLanguage(QLatin1String(c.language));
        // The assignment destroys the window of the previous case, so UsersAdministration must be
        // pointed at the new one before anything uses it.
        window = std::make_unique<TUsersAdministration>();
        UsersAdministration = window.get();
        // Names are keys: each case adds its own.
        const QString suffix = QString::number(++number);
        // Cutting to 29 characters leaves room for the digit, so the longest profile names come to
        // 30.
        const int profile = addProfile(QString::fromUtf8(c.profile).left(29) + suffix);
        // In the third case usuariolon is cut to usuariolo and becomes usuariolo3, still 10
        // characters long.
        addUser(QString::fromUtf8(c.user).left(9) + suffix, profile);
        odb::Table *users = module->tblUsers;
        // The edit goes to the current row, so the table has to stand on the user just added.
        users->edit();
        users->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(QString::fromUtf8(c.realName));
        users->post();
        prepare();
        showWindow();

        expectColumnsFit(window->DBGridUsers);
        // Each page is brought to the front and settled before its grid is measured, because a
        // page that was never shown need not have its final size yet.
        window->PageControl->setCurrentWidget(window->tsProfiles);
        settle();
        expectColumnsFit(window->DBGridProfiles);
        window->PageControl->setCurrentWidget(window->tsPrograms);
        settle();
        expectColumnsFit(window->DBGridAccessUsers);
        // The two access grids sit in a second set of tabs inside the programs page, so this inner
        // page has to be chosen as well.
        window->pcPrograms->setCurrentWidget(window->tsAccessProfiles);
        settle();
        expectColumnsFit(window->DBGridAccessProfiles);
        window->close();
    }
}

// The tour's data (a user "demo" of the profile "Demonstração") in the
// window's default size, in both catalogs: the owner lists show every value
// and title whole without a horizontal scroll bar, the last column takes
// the room left, and the sub-page tabs show whole, without scroll arrows.
TEST_F(PresentationTest, OwnerListsShowTheToursDataWholeInTheDefaultSize)
{
    const int profile = addProfile(QStringLiteral("Demonstração"));
    addUser(QStringLiteral("demo"), profile);
    odb::Table *users = module->tblUsers;
    // Fills in the real name on the current row, which has to be the demo user just added.
    users->edit();
    users->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(QStringLiteral("Usuário de demonstração"));
    users->post();
    for (const char *language : {"pt_BR", "en"}) {
        SCOPED_TRACE(language);
        Catalog::setLanguage(QLatin1String(language));
        window = std::make_unique<TUsersAdministration>();
        UsersAdministration = window.get();
        prepare();
        showWindow();
        window->PageControl->setCurrentWidget(window->tsPrograms);
        settle();
        for (QWidget *page : {window->tsAccessUsers, window->tsAccessProfiles}) {
            window->pcPrograms->setCurrentWidget(page);
            settle();
            // Found by type rather than by name, so the same checks serve both pages.
            DBGrid *grid = page->findChild<DBGrid *>();
            SCOPED_TRACE(qPrintable(grid->objectName()));
            expectColumnsFit(grid);
            QHeaderView *header = grid->horizontalHeader();
            const int last = grid->model()->columnCount() - 1;
            // The last column has to end exactly at the right edge: one that starts at 180 and is
            // 120 wide fits a viewport of 300. The general check above would also accept columns
            // that run past it.
            EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last),
                      grid->viewport()->width());
            EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
            // A bar can be hidden and still have something to scroll. A maximum of 0 shows that
            // the columns really fit.
            EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        }
        QTabBar *tabs = window->pcPrograms->tabBar();
        // The size hint is the width the bar needs to show its tabs whole.
        EXPECT_GE(tabs->width(), tabs->sizeHint().width());
        // Qt's tab bar keeps its scroll arrows as child buttons even when they are not needed, so
        // their visibility is tested and not their existence.
        for (QToolButton *arrow : tabs->findChildren<QToolButton *>())
            EXPECT_FALSE(arrow->isVisible());
        // The tree keeps the larger part of the page, and the report's
        // button under it is not cut.
        EXPECT_GT(window->MenuItems->width(), window->pcPrograms->width());
        EXPECT_GE(window->sbSaveRightsPdf->width(), window->sbSaveRightsPdf->sizeHint().width());
        window->close();
    }
}

// Every page's tab shows whole in both catalogs, however many pages the
// extensions add: the window widens rather than hide a page behind the tab
// bar's scroll arrows.
TEST_F(PresentationTest, EveryPageTabShowsWhole)
{
    for (const char *language : {"pt_BR", "en"}) {
        SCOPED_TRACE(language);
        // The language is set before the window is built, so the tabs are measured with the
        // captions of that catalog.
        Catalog::setLanguage(QLatin1String(language));
        window = std::make_unique<TUsersAdministration>();
        UsersAdministration = window.get();
        prepare();
        showWindow();
        QTabBar *pages = window->PageControl->tabBar();
        // A bar narrower than its hint would have to cut its tabs or scroll them.
        EXPECT_GE(pages->width(), pages->sizeHint().width());
        for (QToolButton *arrow : pages->findChildren<QToolButton *>())
            EXPECT_FALSE(arrow->isVisible());
        window->close();
    }
}

// Regression: the audit grid centred its titles over left-aligned text and
// left an empty band after its last column.
TEST_F(PresentationTest, AuditTitlesSitOverTheirTextAndTheColumnsFillTheGrid)
{
    odb::Store &store = module->tblUsers->database()->store();
    // Two events of different kinds give the audit grid rows to show before the window is
    // prepared.
    AuditTrail::Record(store, AuditTrail::Kind::LoginSucceeded, QString(), QStringLiteral("ana"));
    AuditTrail::Record(store, AuditTrail::Kind::UserCreated, QStringLiteral("bia"));
    prepare();
    showWindow();
    ASSERT_TRUE(window->tsAudit);
    window->PageControl->setCurrentWidget(window->tsAudit);
    settle();
    QTableView *grid = window->tsAudit->gridAudit;
    // At least two, which leaves room for events that other steps record.
    ASSERT_GE(grid->model()->rowCount(), 2);
    QHeaderView *header = grid->horizontalHeader();
    // The mask drops the vertical part, so left combined with vertical centring still passes.
    EXPECT_EQ(header->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // A model can override the header's default alignment for a title, so both are checked. A
    // model that gave no alignment would yield 0 here and fail.
    const int titleAlignment = grid->model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    EXPECT_EQ(titleAlignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    const int last = grid->model()->columnCount() - 1;
    // The columns may run past the right edge but must not stop before it.
    EXPECT_GE(header->sectionViewportPosition(last) + header->sectionSize(last),
              grid->viewport()->width());
}

TEST_F(PresentationTest, DialogLabelsAreNotCutInEitherCatalog)
{
    for (const char *language : {"pt_BR", "en"}) {
        SCOPED_TRACE(language);
        Catalog::setLanguage(QLatin1String(language));
        // The dialog works on a new row of the table, so one is begun before it is built and
        // dropped after it is gone.
        module->tblProfiles->append();
        {
            // The inner block destroys the dialog before the row is cancelled, so no widget is
            // still tied to that row.
            TNewProfile dialog;
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // A label narrower than its size hint would show its text cut.
            for (QLabel *label : dialog.findChildren<QLabel *>())
                EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
            // The common base class takes in check boxes as well as push buttons.
            for (QAbstractButton *box : dialog.findChildren<QAbstractButton *>())
                EXPECT_GE(box->width(), box->sizeHint().width()) << qPrintable(box->text());
        }
        module->tblProfiles->cancel();
        module->tblUsers->append();
        {
            // The same steps for the user dialog, on a new row of the users table.
            TNewUser dialog;
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            for (QLabel *label : dialog.findChildren<QLabel *>())
                EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
            for (QAbstractButton *box : dialog.findChildren<QAbstractButton *>())
                EXPECT_GE(box->width(), box->sizeHint().width()) << qPrintable(box->text());
        }
        module->tblUsers->cancel();
    }
}

// --- The access tree -------------------------------------------------------

class AccessTreeTest : public PresentationTest
{
protected:
    // Users and menu are created before prepare(), so that the window finds them when it loads.
    // The script is cleared last, which lets the tests count just the messages they cause.
    void SetUp() override
    {
        PresentationTest::SetUp();
        ana = addUser(QStringLiteral("ana"));
        bia = addUser(QStringLiteral("bia"));
        // The ampersand marks the shortcut letter. The tree shows the caption without it, so the
        // tests look for Arquivo, Novo and Abrir.
        QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
        addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
        addItem(file, QStringLiteral("mAbrir"), QStringLiteral("&Abrir"));
        prepare();
        showWindow();
        window->PageControl->setCurrentWidget(window->tsPrograms);
        settle();
        scripted->clear();
    }
    QString mark() const { return Catalog::text(40129); }
    // Looks for the mark anywhere in the title line, so it does not depend on the owner's name or
    // on the mark's position.
    bool marked() const { return window->PanelAboveProgs->text().contains(mark()); }
    // Moves the users list to the user named name, as a click in the grid does.
    void pickUser(const QString &name)
    {
        // Moving the table is what makes the window change owner. With unapplied toggles this call
        // brings up the question, so its answer must be queued beforehand.
        module->tblUsers->locate(QStringLiteral("USER_NAME"), {name});
    }

    int ana = 0;
    int bia = 0;
};

TEST_F(AccessTreeTest, SpaceTogglesTheCurrentNodeAndNeverTheRoot)
{
    TAccessTree *tree = window->MenuItems;
    tree->setFocus();
    tree->setCurrentItem(node(QStringLiteral("Novo")));
    QTest::keyClick(tree, Qt::Key_Space);
    // The digit before each name is its state: 0 for the neutral root, 1 for Novo and the Arquivo
    // menu above it, 2 for Abrir, which was not touched.
    EXPECT_EQ(tree->toText(), QStringLiteral("0 Controle de Acessos\n"
                                             "  1 Arquivo\n"
                                             "    1 Novo\n"
                                             "    2 Abrir\n"));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Novo"))), TAccessTree::NotAuthorized);
    // With its only authorized item gone, the menu goes back as well.
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Arquivo"))), TAccessTree::NotAuthorized);

    tree->setCurrentItem(node(QStringLiteral("Controle de Acessos")));
    QTest::keyClick(tree, Qt::Key_Space);
    // Space on the root changes neither the root nor the menu below it.
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Controle de Acessos"))), TAccessTree::Neutral);
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Arquivo"))), TAccessTree::NotAuthorized);
}

TEST_F(AccessTreeTest, DoubleClickTogglesOnce)
{
    TAccessTree *tree = window->MenuItems;
    // The rectangle is in the coordinates of the viewport, so the mouse events are sent there and
    // not to the tree itself.
    const QPoint at = tree->imageAndTextRect(node(QStringLiteral("Abrir"))).center();
    // A real double click: press, release, double click, release.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    // A double click contains two presses. If both toggled, the node would be back where it
    // started.
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Abrir"))), TAccessTree::Authorized);
    // Waits 500 milliseconds first, so that this counts as a click of its own and not as part of
    // the double click. It toggles once more.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at, 500);
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Abrir"))), TAccessTree::NotAuthorized);
}

TEST_F(AccessTreeTest, NodesNameTheirStateAndTheLegendExplainsTheMarks)
{
    for (const char *language : {"pt_BR", "en"}) {
        SCOPED_TRACE(language);
        Catalog::setLanguage(QLatin1String(language));
        // The same window is closed and shown again, which is when it has to take up the new
        // language.
        window->close();
        showWindow();
        EXPECT_EQ(node(QStringLiteral("Novo"))->toolTip(0), Catalog::text(40127));
        window->ToggleNode(node(QStringLiteral("Novo")));
        EXPECT_EQ(node(QStringLiteral("Novo"))->toolTip(0), Catalog::text(40126));
        EXPECT_EQ(node(QStringLiteral("Controle de Acessos"))->toolTip(0), Catalog::text(40128));
        EXPECT_EQ(window->lblLegendAuthorized->text(), Catalog::text(40126));
        EXPECT_EQ(window->lblLegendNotAuthorized->text(), Catalog::text(40127));
        EXPECT_EQ(window->lblLegendNeutral->text(), Catalog::text(40128));
        // Drops the toggle, so that closing the window in the next round does not raise the
        // question about unapplied changes.
        window->sbRestoreClick();
    }
    // The three lamps differ in more than hue: their grey images differ.
    TLampImages images;
    // Equal images fall together in a set, so its size matches the number of lamps only if all of
    // them differ.
    QSet<QByteArray> greys;
    for (int state = 0; state < images.count(); ++state) {
        // At 16 pixels and one byte each, a row needs no padding to Qt's four-byte alignment, so
        // the bytes compared are all picture.
        QImage grey = images.icon(state).pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_Grayscale8);
        greys.insert(QByteArray(reinterpret_cast<const char *>(grey.constBits()),
                                int(grey.sizeInBytes())));
    }
    EXPECT_EQ(greys.size(), images.count());
}

TEST_F(AccessTreeTest, UnappliedTogglesEnableApplyAndRestoreAndMarkTheTitle)
{
    EXPECT_FALSE(window->sbApply->isEnabled());
    EXPECT_FALSE(window->sbRestore->isEnabled());
    EXPECT_FALSE(marked());

    window->ToggleNode(node(QStringLiteral("Novo")));
    EXPECT_TRUE(window->sbApply->isEnabled());
    EXPECT_TRUE(window->sbRestore->isEnabled());
    EXPECT_TRUE(marked()) << qPrintable(window->PanelAboveProgs->text());

    // Toggling back to what is stored is no change.
    window->ToggleNode(node(QStringLiteral("Novo")));
    EXPECT_FALSE(window->sbApply->isEnabled());
    EXPECT_FALSE(marked());

    // The third toggle leaves Novo changed again, this time to be applied.
    window->ToggleNode(node(QStringLiteral("Novo")));
    QTest::mouseClick(window->sbApply, Qt::LeftButton);
    EXPECT_FALSE(window->sbApply->isEnabled());
    EXPECT_FALSE(marked());
    // Compares the whole title, leading blank included, to show that nothing of the mark is left
    // after applying.
    EXPECT_EQ(window->PanelAboveProgs->text(), QStringLiteral(" Acessos para o usuário ana"));

    window->ToggleNode(node(QStringLiteral("Abrir")));
    QTest::mouseClick(window->sbRestore, Qt::LeftButton);
    EXPECT_EQ(TAccessTree::state(node(QStringLiteral("Abrir"))), TAccessTree::NotAuthorized);
    EXPECT_FALSE(window->sbRestore->isEnabled());
    // Neither applying nor restoring may ask or report anything along the way.
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join('\n'));
}

TEST_F(AccessTreeTest, MovingToAnotherOwnerWithUnappliedTogglesAsks)
{
    // The rights as text, taken before any toggle. A difference from it later means that a toggle
    // was stored.
    const QString before = userRightsOf(ana);
    const struct {
        const char *name;
        MessageButton answer;
        const char *shownAfter;   // whose rights the tree shows
        bool anaChanged;          // whether ana's toggle reached the store
        bool stillMarked;
    } cases[] = {
        {"yes applies, then moves", MbYes, "bia", true, false},
        {"no drops, then moves", MbNo, "bia", false, false},
        {"cancel stays", MbCancel, "ana", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Start on ana with her stored rights.
        pickUser(QStringLiteral("ana"));
        // Starts from the stored rights, so that the toggle below makes a change instead of
        // undoing a leftover one.
        window->sbRestoreClick();
        scripted->clear();

        window->ToggleNode(node(QStringLiteral("Novo")));
        // Queued before the move, because the question comes up while the table is moving.
        scripted->answerMessages({c.answer});
        pickUser(QStringLiteral("bia"));

        ASSERT_EQ(scripted->messages().size(), 1);
        // The question names the owner being left, not the one being moved to.
        EXPECT_EQ(scripted->messages().at(0).text, Catalog::format(40130, QStringLiteral("ana")));
        EXPECT_EQ(scripted->messages().at(0).buttons, MbYes | MbNo | MbCancel);
        EXPECT_TRUE(window->PanelAboveProgs->text().contains(QLatin1String(c.shownAfter)))
            << qPrintable(window->PanelAboveProgs->text());
        // The list has to agree with the tree. After a cancel the table must be back on ana, or
        // the tree would show her rights beside another user's row.
        EXPECT_EQ(module->tblUsers->fieldByName(QStringLiteral("USER_NAME"))->asString(),
                  QLatin1String(c.shownAfter));
        EXPECT_EQ(userRightsOf(ana) != before, c.anaChanged) << qPrintable(userRightsOf(ana));
        EXPECT_EQ(marked(), c.stillMarked);
        // Undo an applied toggle for the next case.
        if (c.anaChanged) {
            // Only the case answered with yes changes the store. Toggling Novo again and applying
            // brings back the rights that the next cases compare with.
            pickUser(QStringLiteral("ana"));
            window->ToggleNode(node(QStringLiteral("Novo")));
            window->sbApplyClick();
            ASSERT_EQ(userRightsOf(ana), before);
        }
    }
}

// Regression: closing the window dropped unapplied toggles without a
// question, although the title line marked them.
TEST_F(AccessTreeTest, ClosingWithUnappliedTogglesAsks)
{
    const QString before = userRightsOf(ana);
    // The case that applies comes last, because its change stays in the store and nothing here
    // takes it back.
    const struct {
        const char *name;
        MessageButton answer;
        bool closed;
        bool anaChanged;
    } cases[] = {
        {"cancel keeps the window and the toggles", MbCancel, false, false},
        {"no drops them and closes", MbNo, true, false},
        {"yes applies them and closes", MbYes, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The window is still open only after the cancelled case; after the others it has to be
        // shown again.
        if (!window->isVisible())
            showWindow();
        window->PageControl->setCurrentWidget(window->tsPrograms);
        pickUser(QStringLiteral("ana"));
        // The cancelled case leaves Novo toggled. Without this, toggling it in the next case would
        // undo the change and closing would ask nothing.
        window->sbRestoreClick();
        // Toggled on the access page, closed from the users page.
        window->ToggleNode(node(QStringLiteral("Novo")));
        window->PageControl->setCurrentWidget(window->tsUsers);
        scripted->clear();
        // The answer must be waiting before close(), which asks before it returns.
        scripted->answerMessages({c.answer});
        window->close();

        ASSERT_EQ(scripted->messages().size(), 1);
        EXPECT_EQ(scripted->messages().at(0).text, Catalog::format(40130, QStringLiteral("ana")));
        EXPECT_EQ(scripted->messages().at(0).buttons, MbYes | MbNo | MbCancel);
        EXPECT_EQ(window->isVisible(), !c.closed);
        EXPECT_EQ(userRightsOf(ana) != before, c.anaChanged);
        if (!c.closed) {
            // A cancelled close brings the access page to the front, although the window was
            // closed from the users page, so the unapplied marks are in view.
            EXPECT_EQ(window->PageControl->currentWidget(), window->tsPrograms);
            EXPECT_TRUE(marked());
        }
    }
    // Nothing unapplied: no question.
    showWindow();
    // The last case has applied its toggles, so closing again has nothing to ask.
    scripted->clear();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(scripted->messages().isEmpty());
}

// Synchronising the registry shows the busy cursor, and it always goes.
TEST_F(PresentationTest, OpeningShowsTheBusyCursor)
{
    QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
    // Twenty items give the synchronising some entries to work through.
    for (int i = 0; i < 20; ++i)
        addItem(file, QStringLiteral("mItem%1").arg(i), QStringLiteral("Item %1").arg(i));
    scripted->clear();
    prepare();
    // The count shows that the cursor appeared at least once, and a depth of 0 that each time it
    // was also taken away.
    EXPECT_GE(scripted->busyCount(), 1);
    EXPECT_EQ(scripted->busyDepth(), 0);
}

// --- Questions and Qt's own buttons ----------------------------------------

TEST_F(PresentationTest, DeleteQuestionsDefaultToNo)
{
    const int caixa = addProfile(QStringLiteral("Caixa"));
    addUser(QStringLiteral("ana"), caixa);
    prepare();
    showWindow();
    // Both answers are queued at once, one for the user and one for the profile. Answering no
    // leaves both in place.
    scripted->answerMessages({MbNo, MbNo});
    window->sbDeleteUserClick();
    window->PageControl->setCurrentWidget(window->tsProfiles);
    window->sbDeleteProfileClick();
    // Asserted first, so that the loop cannot pass just because no question was asked.
    ASSERT_EQ(scripted->messages().size(), 2);
    for (const ScriptedDialogs::Message &message : scripted->messages()) {
        SCOPED_TRACE(qPrintable(message.text));
        EXPECT_EQ(message.buttons, MbYes | MbNo);
        // With No as the default, pressing Enter by habit deletes nothing.
        EXPECT_EQ(message.defaultButton, MbNo);
    }
}

// The real message box under pt_BR: "Sim" and "Não", with "Não" pressed by
// Enter on a question.
TEST(QtTranslationsTest, StandardButtonsSpeakTheCatalogsLanguage)
{
    ASSERT_TRUE(Catalog::setLanguage(QStringLiteral("pt_BR")));
    Catalog::applyToPlatform();
    // Without Qt's own translation the buttons would stay in English, so the test stops here and
    // names the packages to install.
    ASSERT_EQ(qtTranslationsLanguage(), QStringLiteral("pt_BR"))
        << "Qt's translations are missing: install qt6-translations-l10n / qttranslations5-l10n";
    QtDialogs qt;
    QString yes, no, cancel, pressedByEnter;
    // The message box blocks until it is answered, so the reading is queued beforehand and runs
    // inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A failure here leaves only this function, not the test around it.
        ASSERT_TRUE(box);
        // The captions are copied now because the box is gone once messageBox returns.
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        cancel = box->button(QMessageBox::Cancel)->text();
        pressedByEnter = box->defaultButton()->text();
        // Closes the box, which lets the blocked call return MbCancel.
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(qt.messageBox(MessageKind::Confirmation, QStringLiteral("Eliminar?"),
                            MbYes | MbNo | MbCancel),
              MbCancel);
    // Captions may carry a shortcut mark, so a button reading &Sim is compared as Sim.
    EXPECT_EQ(yes.remove(QLatin1Char('&')), QStringLiteral("Sim"));
    EXPECT_EQ(no.remove(QLatin1Char('&')), QStringLiteral("Não"));
    EXPECT_EQ(cancel.remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
    // The call names no default button, so the No found here is the choice made for a
    // confirmation.
    EXPECT_EQ(pressedByEnter.remove(QLatin1Char('&')), QStringLiteral("Não"));

    // Back in English, Qt is too.
    ASSERT_TRUE(Catalog::setLanguage(QStringLiteral("en")));
    Catalog::applyToPlatform();
    // The second box needs its own queued function, since a single shot fires once. It overwrites
    // the Portuguese caption.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        yes = box->button(QMessageBox::Yes)->text();
        box->button(QMessageBox::Yes)->click();
    });
    // The answer does not matter this time; the box is opened for the caption of its Yes button.
    qt.messageBox(MessageKind::Information, QStringLiteral("ok?"), MbYes | MbNo);
    EXPECT_EQ(yes.remove(QLatin1Char('&')), QStringLiteral("Yes"));
    // This test has no fixture to restore the language, so it puts back both the catalog and Qt's
    // texts for the tests that follow.
    Catalog::setLanguage(QStringLiteral("pt_BR"));
    Catalog::applyToPlatform();
}

} // namespace
