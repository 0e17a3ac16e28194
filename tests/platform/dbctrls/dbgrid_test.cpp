#include "platform/dbctrls/dbgrid.h"

#include "tests/support/modulefixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class DBGridTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        addUser(QStringLiteral("ana"));
        addUser(QStringLiteral("bia"));
        addUser(QStringLiteral("caio"));
        grid = std::make_unique<DBGrid>();
        grid->addColumn(QStringLiteral("USER_NAME"), QStringLiteral("Nome"));
        grid->addColumn(QStringLiteral("REAL_NAME"));
        grid->setDataSource(module->dsUsers);
    }
    void TearDown() override
    {
        grid.reset();
        ModuleFixture::TearDown();
    }

    std::unique_ptr<DBGrid> grid;
};

TEST_F(DBGridTest, FollowsTheTableAsItMoves)
{
    module->tblUsers->first();
    EXPECT_EQ(grid->toText().toStdString(), std::string(">ana|ana\n bia|bia\n caio|caio\n master|master"));
    module->tblUsers->next();
    EXPECT_EQ(grid->toText().toStdString(), std::string(" ana|ana\n>bia|bia\n caio|caio\n master|master"));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral(">"));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toString(), QString());
}

// Regression: Tab moved from cell to cell and never left the grid, moving
// the table a row at a time.
TEST_F(DBGridTest, TabLeavesTheGridAndArrowsMoveInside)
{
    QWidget form;
    auto *before = new QLineEdit(&form);
    auto *after = new QLineEdit(&form);
    DBGrid *view = grid.release(); // owned by form from here
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    QWidget::setTabOrder(before, view);
    QWidget::setTabOrder(view, after);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    module->tblUsers->first();
    const QString userName = QStringLiteral("USER_NAME");

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(module->tblUsers->fieldByName(userName)->asString(), QStringLiteral("bia"));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(module->tblUsers->fieldByName(userName)->asString(), QStringLiteral("bia"));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(module->tblUsers->fieldByName(userName)->asString(), QStringLiteral("bia"));
    // Row headers give assistive tools the row's number, not the marker.
    EXPECT_EQ(view->model()->headerData(1, Qt::Vertical, Qt::AccessibleTextRole).toString(),
              QStringLiteral("2"));
}

TEST_F(DBGridTest, SelectingARowMovesTheTable)
{
    module->tblUsers->first();
    grid->selectionModel()->setCurrentIndex(grid->model()->index(2, 0),
                                            QItemSelectionModel::ClearAndSelect
                                                | QItemSelectionModel::Rows);
    EXPECT_EQ(module->tblUsers->fieldByName(QStringLiteral("USER_NAME"))->asString(),
              QStringLiteral("caio"));
    EXPECT_EQ(grid->toText().toStdString(), std::string(" ana|ana\n bia|bia\n>caio|caio\n master|master"));
}

TEST_F(DBGridTest, FilterAndNewRowsAndEditsShowAtOnce)
{
    module->tblUsers->setFilter(QStringLiteral("[USER_NAME]<>'master'"));
    module->tblUsers->setFiltered(true);
    module->tblUsers->first();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    addUser(QStringLiteral("davi"));
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_TRUE(grid->toText().contains(QStringLiteral(">davi|davi")));
    module->tblUsers->edit();
    module->tblUsers->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(QStringLiteral("Davi"));
    EXPECT_TRUE(grid->toText().contains(QStringLiteral(">davi|Davi")));
    EXPECT_EQ(grid->model()->headerData(grid->currentIndex().row(), Qt::Vertical).toString(),
              QStringLiteral("I"));
}

TEST_F(DBGridTest, TitlesAreSettableAndDefaultToTheLabel)
{
    EXPECT_EQ(grid->columnTitle(0), QStringLiteral("Nome"));
    EXPECT_EQ(grid->columnTitle(1), module->tblUsers->fieldByName(QStringLiteral("REAL_NAME"))->displayLabel());
    grid->setColumnTitle(1, QStringLiteral("Nome Real"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome Real"));
}

TEST_F(DBGridTest, IsReadOnlyWithWholeRowSelection)
{
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST_F(DBGridTest, EmptyTableShowsNoRows)
{
    DBGrid history;
    history.setDataSource(module->dsHistory);
    EXPECT_EQ(history.model()->rowCount(), 0);
    EXPECT_EQ(history.toText(), QString());
}

} // namespace

namespace {

// Numbers align right and text left, and each header like its values.
TEST_F(DBGridTest, ValuesAndHeadersAlignByType)
{
    grid->addColumn(QStringLiteral("USER_ID"), QStringLiteral("Id"));
    QAbstractItemModel *model = grid->model();
    const struct {
        int column;
        Qt::Alignment horizontal;
    } cases[] = {{0, Qt::AlignLeft}, {1, Qt::AlignLeft}, {2, Qt::AlignRight}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        const auto cell = Qt::Alignment(model->index(0, c.column).data(Qt::TextAlignmentRole).toInt());
        const auto title = Qt::Alignment(
            model->headerData(c.column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(cell & Qt::AlignHorizontal_Mask, c.horizontal);
        EXPECT_EQ(title & Qt::AlignHorizontal_Mask, c.horizontal);
    }
}

// After a load the columns are as wide as their widest value, and the last
// one takes the width left over; a longer value widens its column.
TEST_F(DBGridTest, ColumnsFitTheirValuesAndFillTheWidth)
{
    grid->resize(400, 200);
    grid->show();
    grid->fitColumns();
    QHeaderView *header = grid->horizontalHeader();
    EXPECT_EQ(header->sectionViewportPosition(1) + header->sectionSize(1),
              grid->viewport()->width());

    module->tblUsers->first();
    module->tblUsers->edit();
    const QString longName = QStringLiteral("Maria Aparecida dos Santos Albuquerque");
    module->tblUsers->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(longName);
    module->tblUsers->post();
    grid->fitColumns();
    EXPECT_GT(header->sectionSize(1), grid->fontMetrics().horizontalAdvance(longName));
    EXPECT_GT(header->sectionSize(0), grid->fontMetrics().horizontalAdvance(QStringLiteral("master")));
}

} // namespace

#include "platform/db/statementobserver.h"
#include "platform/db/store.h"

namespace {

// A grid over a list long enough that a row's position would show in the
// work of a move: the statements each step runs, recorded by the engine.
class LongGridTest : public ModuleFixture
{
protected:
    static constexpr int Rows = 400;

    void SetUp() override
    {
        ModuleFixture::SetUp();
        odb::Store &store = module->tblUsers->database()->store();
        store.write([&] {
            for (int i = 0; i < Rows; ++i) {
                odb::Statement st(store, QStringLiteral("INSERT INTO users (USER_NAME, REAL_NAME, USER_ID)"
                                                        " VALUES (?1, ?2, ?3)"));
                st.bindAll({QStringLiteral("u%1").arg(1000 + i), QStringLiteral("Name %1").arg(i), 10 + i});
                st.step();
            }
        });
        module->tblUsers->first();
        grid = std::make_unique<DBGrid>();
        grid->addColumn(QStringLiteral("USER_NAME"));
        grid->addColumn(QStringLiteral("REAL_NAME"));
        grid->setDataSource(module->dsUsers);
        grid->resize(400, 300);
        grid->show();
        QApplication::processEvents();
        QObject::connect(grid.get(), &DBGrid::columnsFitted, [this] { ++fits; });
    }
    void TearDown() override
    {
        odb::setStatementObserver({});
        grid.reset();
        ModuleFixture::TearDown();
    }

    // The statements of fn and of the events it leaves behind.
    QStringList statementsOf(const std::function<void()> &fn)
    {
        QStringList statements;
        odb::setStatementObserver([&](const QString &sql) { statements << sql; });
        fn();
        QApplication::processEvents();
        odb::setStatementObserver({});
        return statements;
    }

    void selectRow(int row)
    {
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    std::unique_ptr<DBGrid> grid;
    int fits = 0;
};

// Regression: every move reloaded the grid, which counted the rows, fitted
// its columns again and read each measured row by its own statement,
// skipping from the first row to it; a selection got slower the further
// down the row lay.
TEST_F(LongGridTest, ASelectionCostsTheSameWhereverTheRowLies)
{
    const struct {
        const char *name;
        int row;
    } cases[] = {{"near the top", 2}, {"in the middle", Rows / 2}, {"at the end", Rows}};
    int expected = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows around are read first, as the view does when it scrolls
        // there.
        grid->scrollTo(grid->model()->index(c.row, 0));
        QApplication::processEvents();
        const QStringList statements = statementsOf([&] { selectRow(c.row); });
        const QString all = statements.join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(QLatin1String("OFFSET"))) << qPrintable(all);
        EXPECT_FALSE(all.contains(QLatin1String("count("))) << qPrintable(all);
        if (expected < 0)
            expected = int(statements.size());
        EXPECT_EQ(statements.size(), expected) << qPrintable(all);
        EXPECT_EQ(module->tblUsers->fieldByName(QStringLiteral("USER_NAME"))->asString(),
                  grid->model()->index(c.row, 0).data().toString());
    }
    // The move itself and what follows the user's row (its lookup, the
    // detail tables), nothing that reads other rows.
    EXPECT_LE(expected, 3);
    EXPECT_EQ(fits, 0) << "a move is no change of the data";
}

TEST_F(LongGridTest, MovesOfTheTableMoveTheMarkerWithoutRefitting)
{
    const QStringList statements = statementsOf([&] {
        module->tblUsers->last();
        module->tblUsers->first();
        module->tblUsers->next();
    });
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral(">"));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toString(), QString());
    // At most the three moves themselves (a walk may read ahead), and the
    // detail table following each: the grid reads nothing more of the
    // list, the rows it holds tell the positions.
    int listReads = 0;
    for (const QString &sql : statements)
        listReads += sql.contains(QLatin1String("FROM \"users\"")) ? 1 : 0;
    EXPECT_LE(listReads, 3) << qPrintable(statements.join(QLatin1Char('\n')));
}

TEST_F(LongGridTest, AChangeOfTheRowsRefitsOnceFromRowsReadInOneStatement)
{
    const QString longName = QStringLiteral("Maria Aparecida dos Santos Albuquerque");
    const QStringList statements = statementsOf([&] {
        module->tblUsers->edit();
        module->tblUsers->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(longName);
        module->tblUsers->post();
    });
    EXPECT_EQ(fits, 1);
    EXPECT_GT(grid->horizontalHeader()->sectionSize(1), grid->fontMetrics().horizontalAdvance(longName));
    int rowReads = 0;
    for (const QString &sql : statements) {
        if (sql.contains(QLatin1String("LIMIT ? OFFSET ?")))
            ++rowReads;
    }
    EXPECT_EQ(rowReads, 1) << qPrintable(statements.join(QLatin1Char('\n')));
}

} // namespace
