// The administration window over lists longer than a screen: selecting an
// owner and switching pages do the same work wherever the owner lies in
// its list, counted in statements (the engine reports each one it runs).
#include "platform/db/statementobserver.h"
#include "platform/db/store.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbnavigator.h"
#include "tests/admin/adminfixture.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

class LargeListsTest : public AdminFixture
{
protected:
    static constexpr int ExtraUsers = 120;

    void SetUp() override
    {
        AdminFixture::SetUp();
        const int profile = addProfile(QStringLiteral("Caixa"));
        odb::Store &store = module->tblUsers->database()->store();
        store.write([&] {
            for (int i = 0; i < ExtraUsers; ++i) {
                odb::Statement st(store, QStringLiteral("INSERT INTO users (USER_NAME, REAL_NAME, USER_ID,"
                                                        " PROFILE_ID) VALUES (?1, ?2, ?3, ?4)"));
                st.bindAll({QStringLiteral("u%1").arg(1000 + i), QStringLiteral("Name %1").arg(i), 10 + i,
                            profile});
                st.step();
            }
        });
        QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
        addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
        addItem(file, QStringLiteral("mAbrir"), QStringLiteral("&Abrir"));
        prepare();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    void TearDown() override
    {
        odb::setStatementObserver({});
        AdminFixture::TearDown();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QStringList statementsOf(const std::function<void()> &fn)
    {
        QStringList statements;
        odb::setStatementObserver([&](const QString &sql) { statements << sql; });
        fn();
        settle();
        odb::setStatementObserver({});
        return statements;
    }
};

// Regression: selecting a user on the access page reloaded and refitted the
// owner list, reading each measured row in its own statement that skipped
// from the first row to it, so a selection slowed with the row's position.
TEST_F(LargeListsTest, SelectingAUserOnTheAccessPageCostsTheSameAnywhereInTheList)
{
    window->PageControl->setCurrentWidget(window->tsPrograms);
    window->pcPrograms->setCurrentWidget(window->tsAccessUsers);
    settle();
    DBGrid *owners = window->DBGridAccessUsers;
    int fits = 0;
    QObject::connect(owners, &DBGrid::columnsFitted, [&fits] { ++fits; });
    const int rows = owners->model()->rowCount();
    ASSERT_GE(rows, ExtraUsers);
    const struct {
        const char *name;
        int row;
    } cases[] = {{"top", 1}, {"next to it", 2}, {"bottom", rows - 2}, {"next to it", rows - 1}};
    int expected = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        owners->scrollTo(owners->model()->index(c.row, 0));
        settle();
        const QStringList statements = statementsOf([&] { owners->selectRow(c.row); });
        const QString all = statements.join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(QLatin1String("OFFSET"))) << qPrintable(all);
        if (expected < 0)
            expected = int(statements.size());
        EXPECT_EQ(statements.size(), expected) << qPrintable(all);
        const QString shown = owners->model()->index(c.row, 0).data().toString();
        EXPECT_TRUE(window->PanelAboveProgs->text().contains(shown)) << qPrintable(shown);
    }
    EXPECT_EQ(fits, 0) << "selecting is no change of the data";
}

// Regression: entering the access page reloaded its owner list, which
// fitted its columns again from rows read one statement each.
TEST_F(LargeListsTest, EnteringTheAccessPageRefitsNoGrid)
{
    // Each grid fits once when first shown: the users list and the access
    // page's owner list.
    // (The window hides the superuser from the lists when it is first
    // activated, which may come after the first round.)
    for (int round = 0; round < 2; ++round) {
        for (QWidget *page : {window->tsPrograms, window->tsUsers}) {
            window->PageControl->setCurrentWidget(page);
            settle();
        }
    }
    int fits = 0;
    QStringList fitted;
    for (DBGrid *grid : window->findChildren<DBGrid *>())
        QObject::connect(grid, &DBGrid::columnsFitted, [&fits, &fitted, grid] {
            ++fits;
            fitted << grid->objectName();
        });
    const QStringList statements =
        statementsOf([this] { window->PageControl->setCurrentWidget(window->tsPrograms); });
    EXPECT_EQ(fits, 0) << qPrintable(fitted.join(QLatin1Char(' ')));
    const QString all = statements.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QLatin1String("OFFSET"))) << qPrintable(all);
}

// Regression: every move of the users page's navigator counted the whole
// list (and the rows before the current one) to grey its buttons.
TEST_F(LargeListsTest, TheNavigatorMovesWithoutCountingTheList)
{
    window->PageControl->setCurrentWidget(window->tsUsers);
    settle();
    odb::Table *users = module->tblUsers;
    const auto enabled = [this](const char *name) {
        return window->DBNavigator2->findChild<QToolButton *>(QLatin1String(name))->isEnabled();
    };
    const struct {
        const char *name;
        std::function<void()> move;
        bool first, last; // at the first row, at the last
    } moves[] = {
        {"first", [users] { users->first(); }, true, false},
        {"next", [users] { users->next(); }, false, false},
        {"last", [users] { users->last(); }, false, true},
        {"prior", [users] { users->prior(); }, false, false},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.name);
        const QStringList statements = statementsOf(m.move);
        const QString all = statements.join(QLatin1Char('\n'));
        // (The grid may count the rows before one it has not read yet, to
        // place its marker; the whole list is never counted.)
        for (const QString &sql : statements)
            EXPECT_FALSE(sql.startsWith(QLatin1String("SELECT count(*) FROM \"users\""))
                         && !sql.contains(QLatin1String("rowid <")))
                << qPrintable(all);
        EXPECT_FALSE(all.contains(QLatin1String("OFFSET"))) << qPrintable(all);
        EXPECT_EQ(enabled("btnPrior"), !m.first);
        EXPECT_EQ(enabled("btnNext"), !m.last);
    }
}

} // namespace
