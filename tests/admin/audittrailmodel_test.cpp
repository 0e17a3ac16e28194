// The audit page's grid reads the trail a page at a time, newest first,
// with the filter in the store's query; the export still writes every
// matching event.
#include "admin/auditpage.h"
#include "admin/audittrailmodel.h"
#include "platform/db/statementobserver.h"
#include "platform/db/store.h"
#include "store/securitytables.h"
#include "tests/support/modulefixture.h"

#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace {

class AuditTrailModelTest : public ModuleFixture
{
protected:
    odb::Store &trailStore() { return module->tblUsers->database()->store(); }

    // count events, oldest first: event i at second i / sameSecond of 1
    // May 2026 (so runs of events share their time), user "u<i % 3>", kind
    // login_ok or, every fourth, login_failed, detail "e<i>".
    void addEvents(int count, int sameSecond = 4)
    {
        odb::Store &s = trailStore();
        s.write([&] {
            for (int i = 0; i < count; ++i) {
                odb::Statement st(s, QStringLiteral("INSERT INTO %1 (EVENT_TIME, WORKSTATION, OS_USER, USER_NAME,"
                                                    " KIND, DETAIL) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                                         .arg(SecurityTables::eventsTable()));
                const QDateTime time(QDate(2026, 5, 1), QTime(0, 0).addSecs(i / sameSecond), Qt::UTC);
                st.bindAll({time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QStringLiteral("ws"),
                            QStringLiteral("op"), QStringLiteral("u%1").arg(i % 3),
                            i % 4 == 0 ? QStringLiteral("login_failed") : QStringLiteral("login_ok"),
                            QStringLiteral("e%1").arg(i)});
                st.step();
            }
        });
    }

    // Every event the model holds, fetching page after page, as details.
    static QStringList fetchAll(TAuditTrailModel &model)
    {
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        return details(model);
    }
    static QStringList details(const TAuditTrailModel &model)
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.event(r).detail;
        return out;
    }
    static QStringList details(const QList<AuditTrail::Event> &events)
    {
        QStringList out;
        for (const AuditTrail::Event &e : events)
            out << e.detail;
        return out;
    }
};

TEST_F(AuditTrailModelTest, PagesListEveryEventOnceNewestFirstAcrossSharedSeconds)
{
    // Runs of events recorded in the same second straddle the pages' ends.
    const int total = 2 * TAuditTrailModel::PageSize + 7;
    addEvents(total, 7);
    TAuditTrailModel model(&trailStore());
    model.setFilter({});
    EXPECT_EQ(model.rowCount(), TAuditTrailModel::PageSize);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.event(0).detail, QStringLiteral("e%1").arg(total - 1));

    const QStringList all = fetchAll(model);
    EXPECT_EQ(all, details(AuditTrail::Read(trailStore(), {})));
    EXPECT_EQ(all.size(), total);
    EXPECT_EQ(all.last(), QStringLiteral("e0"));
}

TEST_F(AuditTrailModelTest, FiltersGiveWhatTheWholeReadGives)
{
    addEvents(3 * TAuditTrailModel::PageSize);
    struct Case {
        const char *name;
        AuditTrail::Filter filter;
    } cases[] = {
        {"user", {QStringLiteral("u1"), QString(), QDate(), QDate(), QString()}},
        {"kind", {QString(), QStringLiteral("login_failed"), QDate(), QDate(), QString()}},
        {"user and kind", {QStringLiteral("u2"), QStringLiteral("login_failed"), QDate(), QDate(), QString()}},
        {"days", {QString(), QString(), QDate(2026, 5, 1), QDate(2026, 5, 1), QString()}},
        {"nothing matches", {QStringLiteral("nobody"), QString(), QDate(), QDate(), QString()}},
        {"account", {QString(), QString(), QDate(), QDate(), QStringLiteral("u0")}},
    };
    TAuditTrailModel model(&trailStore());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setFilter(c.filter);
        const QStringList expected = details(AuditTrail::Read(trailStore(), c.filter));
        EXPECT_EQ(model.rowCount(), qMin(int(expected.size()), TAuditTrailModel::PageSize));
        EXPECT_EQ(fetchAll(model), expected);
    }
}

TEST_F(AuditTrailModelTest, APageIsOneStatementThatFiltersAndLimitsInTheStore)
{
    // A quarter of the events match: more than two pages.
    addEvents(10 * TAuditTrailModel::PageSize);
    TAuditTrailModel model(&trailStore());
    QStringList statements;
    odb::setStatementObserver([&](const QString &sql) { statements << sql; });
    model.setFilter({QStringLiteral("u1"), QStringLiteral("login_ok"), QDate(), QDate(), QString()});
    model.fetchMore(QModelIndex());
    odb::setStatementObserver({});
    ASSERT_EQ(statements.size(), 2) << qPrintable(statements.join(QLatin1Char('\n')));
    for (const QString &sql : statements) {
        EXPECT_TRUE(sql.contains(QLatin1String("USER_NAME = ?"))) << qPrintable(sql);
        EXPECT_TRUE(sql.contains(QLatin1String("KIND = ?"))) << qPrintable(sql);
        EXPECT_TRUE(sql.contains(QLatin1String("LIMIT ?"))) << qPrintable(sql);
        EXPECT_FALSE(sql.contains(QLatin1String("u1"))) << "values are bound, never spliced";
    }
}

// Given the first page on show, when newer events are recorded, then the
// following pages continue below the first without repeating an event.
TEST_F(AuditTrailModelTest, EventsRecordedMeanwhileDoNotRepeatRows)
{
    addEvents(TAuditTrailModel::PageSize + 10);
    TAuditTrailModel model(&trailStore());
    model.setFilter({});
    const QStringList before = details(AuditTrail::Read(trailStore(), {}));
    AuditTrail::Record(trailStore(), AuditTrail::Kind::LoginSucceeded, QStringLiteral("newer"),
                       QStringLiteral("ana"));
    EXPECT_EQ(fetchAll(model), before);
}

TEST_F(AuditTrailModelTest, ThePageShowsTheFirstPageFetchesOnScrollAndExportsEverything)
{
    const int total = 2 * TAuditTrailModel::PageSize + 3;
    addEvents(total);
    TAuditPage page(&trailStore());
    page.resize(800, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    EXPECT_EQ(page.Model()->rowCount(), TAuditTrailModel::PageSize);

    // Scrolled to its end, the grid asks for the next page.
    page.gridAudit->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GT(page.Model()->rowCount(), TAuditTrailModel::PageSize);

    const QString csv = store->scratchDir() + QStringLiteral("/all.csv");
    ASSERT_TRUE(page.ExportCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + total);
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("\"e%1\"").arg(total - 1)));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("\"e0\"")));
}

} // namespace
