// The menu registry kept in step with the host's menu, and the access tree
// built in the same walk.

#include "admin/menucaption.h"
#include "tests/admin/adminfixture.h"
#include "tests/support/refusingtrigger.h"

#include "platform/db/errors.h"
#include "store/securityclock.h"
#include "tests/support/fixedclock.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Each test builds a menu in menuBar and calls prepare(), which brings the registry into step with
// it and fills the tree. A further opening is played by replacing window and calling prepare()
// again: the database and the menu stay, so the second walk meets the rows of the first.
class RegistryTest : public AdminFixture
{
protected:
    // Arquivo: Novo, Abrir..., separator, Sair; Ajuda: Sobre.
    void buildFileMenu()
    {
        // The captions carry ampersands and full stops on purpose, so that the expected registry
        // and tree also show the cleaning: "&Abrir..." is stored as "Abrir".
        file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
        addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
        addItem(file, QStringLiteral("mAbrir"), QStringLiteral("&Abrir..."));
        file->addSeparator();
        addItem(file, QStringLiteral("mSair"), QStringLiteral("Sai&r"));
        help = addMenu(QStringLiteral("mAjuda"), QStringLiteral("A&juda"));
        addItem(help, QStringLiteral("mSobre"), QStringLiteral("&Sobre..."));
    }

    QMenu *file = nullptr;
    QMenu *help = nullptr;
};

// What registry() gives for buildFileMenu(): id:name=caption for each row, in the order of the ids
// and parted by blanks.
const char *const kFileRegistry =
    "1:mArquivo=Arquivo 2:mNovo=Novo 3:mAbrir=Abrir 4:mSair=Sair 5:mAjuda=Ajuda "
    "6:mSobre=Sobre";

// Rows whose item is no longer in the menu are deleted together with their rights. With an empty
// menu that is every row, so one granted right of each kind is put in first to see both go.
TEST_F(RegistryTest, EmptyMenuLeavesOnlyTheRootAndEmptiesTheRegistry)
{
    const int user = addUser(QStringLiteral("ana"));
    const int profile = addProfile(QStringLiteral("Caixa"));
    const int menuId = addProg(QStringLiteral("mOld"));
    addUAccess(user, menuId, true);
    addPAccess(profile, menuId, true);

    prepare();

    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Progs")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess")), 0);
}

TEST_F(RegistryTest, FirstOpeningRegistersEveryItemWithRightsForEveryUserAndProfile)
{
    addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    addProfile(QStringLiteral("Caixa"));
    addProfile(QStringLiteral("Gerente"));
    buildFileMenu();

    prepare();

    // Numbered in the order the walk meets the items, each before its
    // sub-items; the separator has no row.
    EXPECT_EQ(registry(), QLatin1String(kFileRegistry));
    const int users = 3; // master included: the list is not filtered yet
    const int profiles = 2;
    const int items = 6;
    // With six items, three users and two profiles this makes 18 user rows and 12 profile rows.
    // The two checks after these find the same totals among the rows with AUTHORIZED = 0, so no
    // new right starts out granted.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), items * users);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess")), items * profiles);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess where AUTHORIZED = 0")),
              items * users);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess where AUTHORIZED = 0")),
              items * profiles);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess where USER_ID = 1")), items);
    // The nesting of the menu shows only in the tree; both columns stay null in the rows of
    // sub-items too.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Progs where MENU_LEVEL is not null "
                                   "or MENU_PARENT is not null")),
              0);
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n"
                                     "  2 Arquivo\n"
                                     "    2 Novo\n"
                                     "    2 Abrir\n"
                                     "    2 Sair\n"
                                     "  2 Ajuda\n"
                                     "    2 Sobre\n"));
    EXPECT_TRUE(node(QStringLiteral("Arquivo"))->isExpanded());
    // A node shows the cleaned caption but carries the item's name, which ties it to its registry
    // row. The root stands for no item and has none.
    EXPECT_EQ(TAccessTree::menuName(node(QStringLiteral("Abrir"))), QStringLiteral("mAbrir"));
    EXPECT_FALSE(TAccessTree::hasMenuName(window->MenuItems->topLevelItem(0)));
}

TEST_F(RegistryTest, SecondOpeningWithTheSameMenuChangesNoRow)
{
    addUser(QStringLiteral("ana"));
    addProfile(QStringLiteral("Caixa"));
    buildFileMenu();
    prepare();
    // Joins the dumps of the three tables, so that a single comparison notices a changed id,
    // caption or right in any of them.
    const QString before = registry() + QLatin1Char('|') + userRights() + QLatin1Char('|')
                           + profileRights();

    // A new window over the same database and menu, so whatever it knows about the items must come
    // from the stored rows.
    window = std::make_unique<TUsersAdministration>();
    prepare();

    EXPECT_EQ(registry() + QLatin1Char('|') + userRights() + QLatin1Char('|') + profileRights(),
              before);
}

// Items are matched by name, so a new caption updates the row in place. If the caption took part
// in the match, the item would get a new id and lose its grant.
TEST_F(RegistryTest, ChangedCaptionKeepsTheRowItsIdAndItsRights)
{
    // The first case differs from the stored "Novo" in letter case alone, so a comparison of
    // captions that ignores case would miss the change.
    const struct {
        const char *name;
        const char *caption;
        const char *stored;
    } cases[] = {
        {"letter case only", "&NOVO", "NOVO"},
        {"other words", "Novo arquivo...", "Novo arquivo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With Progs empty the ids start at 1 again, which the MENU_ID = 2 and the expected ids
        // below rely on in each round. PAccess needs no clearing, as this test adds no profile.
        exec(QStringLiteral("delete from Progs"));
        exec(QStringLiteral("delete from UAccess"));
        menuBar = std::make_unique<QMenuBar>();
        QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
        QAction *item = addItem(menu, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
        prepare();
        // Id 2 is mNovo, the second item the walk meets. Granting only this one gives "1=0 2=1",
        // which a row that was deleted and made again would not show.
        exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where MENU_ID = 2"));

        item->setText(QLatin1String(c.caption));
        window = std::make_unique<TUsersAdministration>();
        prepare();

        EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mNovo=%1").arg(QLatin1String(c.stored)));
        EXPECT_EQ(userRightsOf(1), QStringLiteral("1=0 2=1"));
        EXPECT_EQ(node(QLatin1String(c.stored))->text(0), QLatin1String(c.stored));
    }
}

// The object name is the identity of an item. After the change the walk finds no row for
// mNovoArquivo and adds one, and nothing in the menu claims the row of mNovo any more.
TEST_F(RegistryTest, RenamedItemIsANewItemAndTheOldRowGoesWithItsRights)
{
    const int profile = addProfile(QStringLiteral("Caixa"));
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    QAction *item = addItem(menu, QStringLiteral("mNovo"), QStringLiteral("Novo"));
    prepare();
    // With everything granted, a row that was kept reads 1 and a row made by the next opening
    // reads 0.
    exec(QStringLiteral("update UAccess set AUTHORIZED = 1"));
    exec(QStringLiteral("update PAccess set AUTHORIZED = 1"));

    item->setObjectName(QStringLiteral("mNovoArquivo"));
    window = std::make_unique<TUsersAdministration>();
    prepare();

    // The new row gets id 3, not the 2 of the row that goes, and its rights start at 0 instead of
    // taking over the old grant. The caption is the same in both rows and plays no part.
    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 3:mNovoArquivo=Novo"));
    EXPECT_EQ(userRightsOf(1), QStringLiteral("1=1 3=0"));
    EXPECT_EQ(profileRightsOf(profile), QStringLiteral("1=1 3=0"));
}

TEST_F(RegistryTest, DisabledOrHiddenItemKeepsItsRowAndRightsButHasNoNode)
{
    const struct {
        const char *name;
        bool topLevel;
        bool hide; // else disable
    } cases[] = {
        {"disabled sub-item", false, false},
        {"hidden sub-item", false, true},
        {"disabled top-level item", true, false},
        {"hidden top-level item", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("delete from Progs"));
        exec(QStringLiteral("delete from UAccess"));
        menuBar = std::make_unique<QMenuBar>();
        QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
        QAction *sub = addItem(menu, QStringLiteral("mNovo"), QStringLiteral("Novo"));
        addMenu(QStringLiteral("mAjuda"), QStringLiteral("Ajuda"));
        prepare();
        // Id 2 is mNovo in every case, so where the top-level item is the target the grant lies
        // below it and must survive as well.
        exec(QStringLiteral("update UAccess set AUTHORIZED = 1 where MENU_ID = 2"));
        const QString rightsBefore = userRights();

        // The state of a menu in the bar belongs to its menuAction(), so that is what gets
        // disabled or hidden for a top-level item.
        QAction *target = c.topLevel ? menu->menuAction() : sub;
        // The caption changes together with the state, so that the registry check can tell whether
        // an unavailable item still has its caption updated.
        target->setText(QStringLiteral("Mudado"));
        if (c.hide)
            target->setVisible(false);
        else
            target->setEnabled(false);
        window = std::make_unique<TUsersAdministration>();
        prepare();

        // The caption is not updated; the rights stay.
        EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mNovo=Novo 3:mAjuda=Ajuda"));
        EXPECT_EQ(userRights(), rightsBefore);
        // An unavailable top-level item takes its whole branch out of the tree: Novo goes with
        // Arquivo although it is itself enabled and visible.
        if (c.topLevel)
            EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n  2 Ajuda\n"));
        else
            EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n  2 Arquivo\n  2 Ajuda\n"));
    }
}

// Items below a disabled item are registered and kept, so their rows and
// rights survive; they get no node, since nothing they grant reaches the
// menu while their parent is disabled.
TEST_F(RegistryTest, ItemsBelowADisabledItemAreRegisteredAndKeptWithoutNodes)
{
    addUser(QStringLiteral("ana"));
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    QMenu *export_ = addSubMenu(menu, QStringLiteral("mExportar"), QStringLiteral("Exportar"));
    addItem(export_, QStringLiteral("mPdf"), QStringLiteral("&PDF"));
    QAction *hiddenCsv = addItem(export_, QStringLiteral("mCsv"), QStringLiteral("CSV"));
    prepare();
    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mExportar=Exportar 3:mPdf=PDF "
                                         "4:mCsv=CSV"));

    // Disables the branch two levels above the items, hides one of them and adds another, so the
    // second walk meets a kept, a hidden and a new item below a disabled one.
    menu->menuAction()->setEnabled(false);
    hiddenCsv->setVisible(false);
    addItem(export_, QStringLiteral("mXml"), QStringLiteral("X&ML"));
    window = std::make_unique<TUsersAdministration>();
    prepare();

    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mExportar=Exportar 3:mPdf=PDF "
                                         "4:mCsv=CSV 5:mXml=XML"));
    // One row for the master user and one for ana: an item first met below a disabled menu still
    // gets its rights rows.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess where MENU_ID = 5")), 2);
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n"));
}

TEST_F(RegistryTest, SeparatorsBelowTheTopLevelHaveNoRowAndNoNode)
{
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(menu, QStringLiteral("mNovo"), QStringLiteral("Novo"));
    // Named, so that it is left out for being a separator and not for lack of a name. The next
    // item is the other form, an ordinary action whose caption is "-".
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem(menu, QStringLiteral("N2"), QStringLiteral("-"));
    addItem(menu, QStringLiteral("mSair"), QStringLiteral("Sair"));
    // A top-level item captioned "-" is an item like any other.
    addBarItem(QStringLiteral("mTraco"), QStringLiteral("-"));

    prepare();

    // The ids run on without a gap, so the skipped separators use up no number.
    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mNovo=Novo 3:mSair=Sair 4:mTraco=-"));
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n"
                                     "  2 Arquivo\n"
                                     "    2 Novo\n"
                                     "    2 Sair\n"
                                     "  2 -\n"));
}

// Regression: items without a name all shared one registry row with an
// empty name (one grant enabled all of them). They are never registered, a
// row with an empty name goes with its rights, and their named sub-items
// are registered without nodes.
TEST_F(RegistryTest, ItemsWithoutANameAreNeverRegistered)
{
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(menu, QStringLiteral("mNovo"), QStringLiteral("Novo"));
    // From here on the menu gets the three kinds of nameless item: a plain action, a submenu with
    // a named item inside, and an action placed directly in the bar.
    menu->addAction(QStringLiteral("Pedidos"));
    auto *unnamed = new QMenu(QStringLiteral("Extras"), menu);
    menu->addMenu(unnamed);
    addItem(unnamed, QStringLiteral("mExtra"), QStringLiteral("Extra"));
    menuBar->addAction(QStringLiteral("Sair"));
    // What an older version left: a row with an empty name, granted.
    const int user = addUser(QStringLiteral("ana"));
    addUAccess(user, addProg(QString(), QStringLiteral("Pedidos")), true);
    // Makes sure that the granted row is really there with id 1; otherwise the checks after the
    // opening would pass without proving its removal.
    ASSERT_EQ(userRightsOf(user), QStringLiteral("1=1"));

    prepare();

    // Numbering goes on after the id 1 of the nameless row, even though that row is gone at the
    // end. mExtra is registered although the submenu around it is not.
    EXPECT_EQ(registry(), QStringLiteral("2:mArquivo=Arquivo 3:mNovo=Novo 4:mExtra=Extra"));
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n"
                                     "  2 Arquivo\n"
                                     "    2 Novo\n"));
    // The old grant went with its row, and none of the new items inherited it.
    EXPECT_EQ(userRightsOf(user), QStringLiteral("2=0 3=0 4=0"));
}

// Names are compared without regard to case, so "MNOVO" finds the row that "mNovo" made and only
// replaces its caption. Both items therefore share one right.
TEST_F(RegistryTest, NamesDifferingOnlyInCaseShareOneRow)
{
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(menu, QStringLiteral("mNovo"), QStringLiteral("Novo"));
    addItem(menu, QStringLiteral("MNOVO"), QStringLiteral("Novo de novo"));

    prepare();

    // The caption is the last registered one's; both items have nodes.
    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mNovo=Novo de novo"));
    // Two registry rows for the single user, master; a third row would mean that the second
    // spelling was registered separately.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 2);
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n"
                                     "  2 Arquivo\n"
                                     "    2 Novo\n"
                                     "    2 Novo de novo\n"));
}

// Trimming has to come last, because removing characters can bare new blanks at the ends: "&. &
// .." first becomes two blanks and only then the empty text. Blanks inside stay as they are, so
// "&&Pesos && Medidas" keeps two between its words.
TEST(MenuCaptionTest, CleaningRemovesAmpersandsAndFullStopsThenTrims)
{
    // The control characters \x01 and \x1f are trimmed from the ends like blanks. The letter after
    // "\x01" must not be a hexadecimal digit, or the compiler would read it as part of the escape.
    const struct {
        const char *caption;
        const char *cleaned;
    } cases[] = {
        {"&Abrir...", "Abrir"},
        {"Salvar &como...", "Salvar como"},
        {"&&Pesos && Medidas", "Pesos  Medidas"},
        {"v1.2 Notas.", "v12 Notas"},
        {"  \t&Sair\r\n", "Sair"},
        {"\x01Item\x1f", "Item"},
        {"&. & ..", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(CleanMenuCaption(QLatin1String(c.caption)), QLatin1String(c.cleaned));
    }
}

// The cleaning leaves three blanks of " &. . " and the trimming none. An empty caption, unlike an
// empty name, does not keep an item out: it gets a row and a node without text.
TEST_F(RegistryTest, CaptionOfOnlyAmpersandsFullStopsAndBlanksIsRegisteredEmpty)
{
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(menu, QStringLiteral("mVazio"), QStringLiteral(" &. . "));

    prepare();

    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mVazio="));
    EXPECT_EQ(tree(), QStringLiteral("0 Controle de Acessos\n  2 Arquivo\n    2 \n"));
}

// Where a menu and its action both have a name, the menu's counts, so mArquivo wins over
// actArquivo. The action's name is used only when the menu has none, as with actSemNome.
TEST_F(RegistryTest, SubmenuItemIsNamedAfterItsMenu)
{
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    menu->menuAction()->setObjectName(QStringLiteral("actArquivo"));
    QMenu *unnamed = new QMenu(QStringLiteral("Sem nome"), menuBar.get());
    // addMenu() returns the action of the menu, and this names that action while the menu itself
    // stays nameless.
    menuBar->addMenu(unnamed)->setObjectName(QStringLiteral("actSemNome"));

    prepare();

    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:actSemNome=Sem nome"));
}

// Names and captions longer than the registry holds are cut as stored, so
// the item is found again at the next opening instead of colliding with its
// own row.
TEST_F(RegistryTest, OverlongNameAndCaptionAreFoundAgainAtTheNextOpening)
{
    // The name has 251 characters and the caption 250. The snapshot below holds them as stored, so
    // the second opening must cut them in the same way before it looks for the row.
    const QString longName = QStringLiteral("m") + QString(250, QLatin1Char('x'));
    const QString longCaption = QString(250, QLatin1Char('c'));
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(menu, longName, longCaption);
    prepare();
    const QString before = registry() + QLatin1Char('|') + userRights();

    window = std::make_unique<TUsersAdministration>();
    prepare();

    EXPECT_EQ(registry() + QLatin1Char('|') + userRights(), before);
    // One row for mArquivo and one for the long item. Had the second opening looked for the uncut
    // name, it would have taken the item for a new one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Progs")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 2);
}

// An opening registers its new items, each with the rights rows of every
// user and profile, in one transaction: a failure part way leaves none of
// them, not even the items registered before it, and the tree empty.
TEST_F(RegistryTest, FailedRegistrationLeavesNoItemOfTheOpening)
{
    addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    addProfile(QStringLiteral("Caixa"));
    QMenu *menu = addMenu(QStringLiteral("mArquivo"), QStringLiteral("Arquivo"));
    addItem(menu, QStringLiteral("mNovo"), QStringLiteral("Novo"));

    // Fault injection: the store refuses the profiles' rights rows of the
    // second item, after its registry row and its users' rows were written.
    addRefusingTrigger(database->store(), QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT"),
                       QStringLiteral("paccess"), QStringLiteral("disk full"), QStringLiteral("NEW.MENU_ID = 2"));

// The error has to leave prepare() and reach its caller, and not be swallowed once the rows are
// rolled back.
EXPECT_THROW(prepare(), odb::EDBEngineError);

    // The trigger has to go before the second prepare(), which inserts the same MENU_ID = 2 again.
    dropRefusingTrigger(database->store(), QStringLiteral("refuse"), QStringLiteral("paccess"));
    EXPECT_EQ(registry(), QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess")), 0);
    // Not even the root node is left, unlike an opening with an empty menu, which shows the root
    // alone.
    EXPECT_EQ(window->MenuItems->nodes().size(), 0);
    // Neither table may be left in the middle of an insert, as the next opening works with the
    // same tables.
    EXPECT_EQ(module->tblUAccess->state(), odb::Table::State::Browse);
    EXPECT_EQ(module->tblProgs->state(), odb::Table::State::Browse);

    // The next opening registers the item whole.
    window = std::make_unique<TUsersAdministration>();
    prepare();
    EXPECT_EQ(registry(), QStringLiteral("1:mArquivo=Arquivo 2:mNovo=Novo"));
    // Two items for three users, master included, make 6 rows, and for one profile 2. The ids
    // start at 1 again, so the failed opening used up none.
    EXPECT_EQ(count(QStringLiteral("select count(*) from UAccess")), 6);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PAccess")), 2);
}

} // namespace

namespace {

// Shows of the registry's progress dialog while it lives: "maximum/modality"
// per show.
class ProgressWatch : public QObject
{
public:
    // Installed on the application, so it sees the events of every object in the main thread. The
    // test could not watch the dialog itself, which comes and goes inside prepare().
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    QStringList shows;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show
            && watched->objectName() == QLatin1String("RegistryProgress")) {
            if (auto *dialog = qobject_cast<QProgressDialog *>(watched))
                shows << QStringLiteral("%1/%2").arg(dialog->maximum()).arg(
                    dialog->windowModality() == Qt::WindowModal ? "window-modal" : "other");
        }
        // The base class returns false, so the event goes on to its receiver and the recording
        // changes nothing for the dialog.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A first opening that takes longer than a second shows a progress dialog
// over the window, counting every item of the menu; a quick one shows none.
// Time comes from the security clock: each reading moves it on by the
// case's step, so no test waits.
TEST_F(RegistryTest, FirstOpeningShowsItsProgressOnceItTakesLongerThanASecond)
{
    struct Case {
        const char *name;
        int msPerReading;
        QStringList shows;
    };
    addUser(QStringLiteral("ana"));
    addProfile(QStringLiteral("Caixa"));
    for (int m = 0; m < 5; ++m) {
        QMenu *menu = addMenu(QStringLiteral("m%1").arg(m), QStringLiteral("Menu %1").arg(m));
        for (int i = 0; i < 9; ++i)
            addItem(menu, QStringLiteral("m%1i%2").arg(m).arg(i), QStringLiteral("Item %1").arg(i));
    }
    // Each of the five menus counts as an item along with its nine sub-items, which makes 50 and
    // the expected text "50/window-modal".
    const int total = 5 * (1 + 9);
    // With a step of 0 no time ever passes, however often the clock is read. With 100 ms a
    // reading, ten steps make exactly a second and the eleventh goes past it.
    const Case cases[] = {
        {"quick", 0, {}},
        {"slow", 100, {QStringLiteral("%1/window-modal").arg(total)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every opening of the case is a first one.
        exec(QStringLiteral("Delete From UAccess"));
        exec(QStringLiteral("Delete From PAccess"));
        exec(QStringLiteral("Delete From Progs"));
        QDateTime now = FixedClock::defaultTime();
        // The source refers to now and c of this round, so it must be taken out again before they
        // go out of scope.
        SecurityClock::setSource([&now, &c] {
            now = now.addMSecs(c.msPerReading);
            return now;
        });
        // A new watch for each case, so that shows starts empty and the quick case cannot add to
        // the slow one.
        ProgressWatch watch;
        // Both cases run in the same window; the emptied tables are enough to make it register
        // every item anew.
        prepare();
        SecurityClock::setSource({});
        EXPECT_EQ(watch.shows, c.shows);
        // The dialog must be deleted by the time prepare() returns, not just hidden, or it would
        // still be found as a child of the window.
        EXPECT_EQ(window->findChild<QProgressDialog *>(QStringLiteral("RegistryProgress")), nullptr);
        // The registration is complete in both cases, whether or not the dialog was shown.
        EXPECT_EQ(count(QStringLiteral("Select count(*) From Progs")), total);
    }
}
