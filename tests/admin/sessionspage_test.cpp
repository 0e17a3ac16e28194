// The page "Sessões": the open sessions of every workstation with the stale
// ones marked, "Encerrar sessão" with its reason, the list following
// another workstation's commits while the page is shown, and the group
// "Configuração das sessões" saving the site's session times.
#include "tests/admin/adminfixture.h"

#include "admin/auditpage.h"
#include "admin/sessionspage.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/scrambler.h"
#include "store/securitytables.h"
#include "store/sessionregistry.h"
#include "tests/support/fixedclock.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

class SessionsPageTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        SecurityTables::Ensure(*database, store->scrambledPassword());
    }

    odb::Store &s() { return database->store(); }

    // A session of user at workstation, last seen secondsAgo before the
    // clock; ended ones carry a reason.
    void addSession(int id, const char *user, const char *workstation, int secondsAgo,
                    const char *endReason = nullptr)
    {
        const QString seen = SecurityClock::toText(clock.defaultTime().addSecs(-secondsAgo));
        const QString started = SecurityClock::toText(clock.defaultTime().addSecs(-3600));
        s().write([&] {
            odb::Statement st(s(), QStringLiteral("INSERT INTO sessions (SESSION_ID, USER_NAME, WORKSTATION, OS_USER,"
                                                  " PROCESS, STARTED, LAST_SEEN, ENDED, END_REASON)"
                                                  " VALUES (?1, ?2, ?3, ?2, 100, ?4, ?5, ?6, ?7)"));
            st.bindAll({id, QLatin1String(user), QLatin1String(workstation), started, seen,
                        endReason ? QVariant(seen) : QVariant(), endReason ? QVariant(QLatin1String(endReason)) : QVariant()});
            st.step();
        });
    }

    TSessionsPage *showPage()
    {
        prepare();
        window->show();
        TSessionsPage *page = window->tsSessions;
        if (page)
            window->PageControl->setCurrentWidget(page);
        QApplication::processEvents();
        return page;
    }

    // The grid as "user@workstation:state" per row, joined by " ".
    static QString rows(TSessionsPage *page)
    {
        QStringList out;
        QTableWidget *grid = page->gridSessions;
        for (int row = 0; row < grid->rowCount(); ++row)
            out << QStringLiteral("%1@%2:%3").arg(grid->item(row, 0)->text(), grid->item(row, 1)->text(),
                                                 grid->item(row, 5)->text());
        return out.join(QLatin1Char(' '));
    }

    // Types value into box as a person does: over what it shows.
    static void type(QSpinBox *box, int value)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
    }
    static void type(TSessionsPage *page, int keepAlive, int staleAfter, int endStaleAfter)
    {
        type(page->spnKeepAlive, keepAlive);
        type(page->spnStaleAfter, staleAfter);
        type(page->spnEndStaleAfter, endStaleAfter);
    }
    // The group's fields as "keep-alive/stale-after/end-stale-after/reset".
    static QString fields(TSessionsPage *page)
    {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(page->spnKeepAlive->value())
            .arg(page->spnStaleAfter->value())
            .arg(page->spnEndStaleAfter->value())
            .arg(page->cbxResetEnds->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // The stored settings, as fields() shows them.
    QString stored()
    {
        const SessionRegistry::Settings s = SessionRegistry::ReadSettings(this->s());
        return QStringLiteral("%1/%2/%3/%4")
            .arg(s.keepAliveSeconds)
            .arg(s.staleAfterSeconds)
            .arg(s.endStaleAfterSeconds)
            .arg(s.resetEndsSessions ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // Stores 20/60/300/off, a site's own settings.
    void storeOwnSettings()
    {
        SessionRegistry::Settings own;
        own.keepAliveSeconds = 20;
        own.staleAfterSeconds = 60;
        own.endStaleAfterSeconds = 300;
        own.resetEndsSessions = false;
        SessionRegistry::WriteSettings(s(), own);
    }

    FixedClock clock;
};

TEST_F(SessionsPageTest, ListsTheOpenSessionsNewestFirstWithTheStaleOnesMarked)
{
    addSession(1, "ana", "ws-1", 10);
    addSession(2, "bia", "ws-2", 10, "logoff");
    addSession(3, "caio", "ws-3", 200); // past the default 90 s without a sign of life
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(window->PageControl->tabText(window->PageControl->indexOf(page)), QStringLiteral("Sessões"));
    EXPECT_EQ(rows(page), QStringLiteral("caio@ws-3:Sem sinal ana@ws-1:Ativa"));
    EXPECT_EQ(page->lblSessions->text().trimmed(), QStringLiteral("Sessões abertas: 2"));
    const QTableWidget *grid = page->gridSessions;
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("ana"));
    EXPECT_EQ(grid->item(1, 4)->text(),
              clock.defaultTime().addSecs(-10).toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    EXPECT_TRUE(grid->item(0, 0)->font().italic());
    EXPECT_FALSE(grid->item(1, 0)->font().italic());
    EXPECT_EQ(page->CurrentSession().id, 3);
    EXPECT_TRUE(scripted->texts().isEmpty());
}

TEST_F(SessionsPageTest, EndingASessionAsksForAReasonAndRecordsItInTheAuditTrail)
{
    addSession(1, "ana", "ws-1", 10);
    addSession(2, "bia", "ws-2", 10);
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    page->SelectSession(1);

    // Cancelled: nothing ends.
    scripted->answerInputs({std::nullopt});
    page->sbEndSession->click();
    EXPECT_TRUE(SessionRegistry::Find(s(), 1).isOpen());
    ASSERT_EQ(scripted->prompts().size(), 1);
    EXPECT_EQ(scripted->prompts().at(0), Catalog::format(40752, QStringLiteral("ana@ws-1")));

    // Too long: refused with the limit and asked again; nothing ends until
    // the words fit.
    const QString tooLong(page->ReasonLimit(page->CurrentSession()) + 1, QLatin1Char('x'));
    scripted->answerInputs({tooLong, QStringLiteral("  Fim do turno ")});
    page->sbEndSession->click();
    EXPECT_EQ(scripted->prompts().size(), 3);
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::format(
                                     40754, QString::number(page->ReasonLimit(SessionRegistry::Find(s(), 1))))});
    const SessionRegistry::Session ended = SessionRegistry::Find(s(), 1);
    EXPECT_FALSE(ended.isOpen());
    EXPECT_EQ(ended.endReason, SessionRegistry::AdministratorReason());
    EXPECT_EQ(ended.note, QStringLiteral("Fim do turno"));
    EXPECT_EQ(rows(page), QStringLiteral("bia@ws-2:Ativa"));
    QStringList endings;
    for (const AuditTrail::Event &e : AuditTrail::Read(s(), {}))
        if (e.kind == AuditTrail::kindCode(AuditTrail::Kind::SessionEnded))
            endings << e.detail;
    EXPECT_EQ(endings, QStringList{QStringLiteral("1 ana@ws-1 Fim do turno")});
}

// The list the administrator looks at may be behind: a session that ended
// meanwhile is said so, not ended twice.
TEST_F(SessionsPageTest, ASessionEndedMeanwhileIsSaidSoAndTheListCatchesUp)
{
    addSession(1, "ana", "ws-1", 10);
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    SessionRegistry::Close(s(), 1, SessionRegistry::LogoffReason());
    scripted->answerInputs({QStringLiteral("fim")});
    page->sbEndSession->click();
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40753)});
    EXPECT_EQ(SessionRegistry::Find(s(), 1).endReason, SessionRegistry::LogoffReason());
    EXPECT_EQ(rows(page), QString());
    EXPECT_FALSE(page->sbEndSession->isEnabled());
}

// The session this window runs in is not ended from under it.
TEST_F(SessionsPageTest, TheWindowsOwnSessionIsNotEndedHere)
{
    s().write([&] { SessionRegistry::Open(s(), QStringLiteral("master")); });
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Sessions().size(), 1);
    EXPECT_TRUE(TSessionsPage::IsOwnSession(page->CurrentSession()));
    scripted->answerInputs({QStringLiteral("fim")});
    page->sbEndSession->click();
    EXPECT_TRUE(scripted->prompts().isEmpty());
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40755)});
    EXPECT_TRUE(SessionRegistry::Find(s(), page->CurrentSession().id).isOpen());
}

TEST_F(SessionsPageTest, TheCommandHasAShortcutShownInItsTipAndAContextMenu)
{
    addSession(1, "ana", "ws-1", 10);
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QString key = QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText);
    EXPECT_TRUE(page->sbEndSession->accessibleDescription().endsWith(QStringLiteral("(") + key + QLatin1Char(')')))
        << page->sbEndSession->accessibleDescription().toStdString();
    EXPECT_EQ(page->sbEndSession->toolTip(), Catalog::text(40750));
    EXPECT_EQ(page->gridSessions->contextMenuPolicy(), Qt::CustomContextMenu);

    page->gridSessions->setFocus();
    scripted->answerInputs({QStringLiteral("pelo teclado")});
    QTest::keyClick(page->gridSessions, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(SessionRegistry::Find(s(), 1).note, QStringLiteral("pelo teclado"));

    // On a page without the command the key does nothing here.
    addSession(2, "bia", "ws-2", 10);
    window->PageControl->setCurrentWidget(window->tsAudit);
    QApplication::processEvents();
    const int asked = scripted->prompts().size();
    QTest::keyClick(window->tsAudit->gridAudit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(scripted->prompts().size(), asked);
    EXPECT_TRUE(SessionRegistry::Find(s(), 2).isOpen());
}

// Another workstation's commit reaches the shown page without anyone
// asking: the server announces it, the file's mark is asked at each tick.
TEST_F(SessionsPageTest, TheListFollowsOtherWorkstationsWhileThePageIsShown)
{
    addSession(1, "ana", "ws-1", 10);
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->IsFollowing());
    std::unique_ptr<odb::Store> other =
        odb::Store::open(store->dir(), {Scrambler::Scramble(store->tablePassword())});
    other->write([&] {
        other->exec(QStringLiteral("INSERT INTO sessions (SESSION_ID, USER_NAME, WORKSTATION, OS_USER, PROCESS,"
                                   " STARTED, LAST_SEEN) VALUES (2, 'bia', 'ws-2', 'bia', 7, '%1', '%1')")
                        .arg(SecurityClock::toText(clock.defaultTime())));
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->Sessions().size() == 2; }, 10000)) << rows(page).toStdString();
    EXPECT_EQ(page->CurrentSession().id, 1); // the selection stays on its session

    // The stale mark follows the clock with no commit at all.
    clock.advanceMs(200 * 1000);
    page->CheckForChanges();
    EXPECT_EQ(rows(page), QStringLiteral("bia@ws-2:Sem sinal ana@ws-1:Sem sinal"));

    window->PageControl->setCurrentWidget(window->tsUsers);
    QApplication::processEvents();
    EXPECT_FALSE(page->IsFollowing());
}

TEST_F(SessionsPageTest, TheSettingsGroupShowsTheStoredTimesAndSavesWhatIsTyped)
{
    storeOwnSettings();
    addSession(1, "ana", "ws-1", 70); // stale after 60 s, not after 100 s
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->grpSettings->title(), QStringLiteral("Configuração das sessões"));
    EXPECT_EQ(fields(page), QStringLiteral("20/60/300/off"));
    EXPECT_EQ(rows(page), QStringLiteral("ana@ws-1:Sem sinal"));
    const int events = AuditTrail::Read(s(), {}).size();

    type(page, 40, 100, 900);
    page->cbxResetEnds->click();
    page->sbSaveSettings->click();
    EXPECT_EQ(stored(), QStringLiteral("40/100/900/on"));
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40767)});
    // The list reads the new times at once.
    EXPECT_EQ(rows(page), QStringLiteral("ana@ws-1:Ativa"));
    // The audit trail has no kind for the site's settings.
    EXPECT_EQ(AuditTrail::Read(s(), {}).size(), events);
}

// The whole set is refused with the catalog's reason; the store keeps its
// values and the fields what was typed, so that one value can be mended.
TEST_F(SessionsPageTest, ARefusedSetKeepsTheStoredValuesAndTheTypedOnes)
{
    storeOwnSettings();
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    const struct {
        int keepAlive, staleAfter, endStaleAfter;
        int problem, seconds;
    } cases[] = {
        {40, 60, 300, 40771, 80},   // stale before a missed keep-alive
        {20, 39, 300, 40771, 40},
        {20, 120, 100, 40773, 120}, // ended before it shows as stale
        {3600, 7200, 7199, 40773, 7200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.problem);
        scripted->clear();
        type(page, c.keepAlive, c.staleAfter, c.endStaleAfter);
        page->cbxResetEnds->setChecked(true);
        page->sbSaveSettings->click();
        EXPECT_EQ(scripted->texts(),
                  QStringList{Catalog::format(40768, Catalog::format(c.problem, QString::number(c.seconds)))});
        EXPECT_EQ(stored(), QStringLiteral("20/60/300/off"));
        EXPECT_EQ(fields(page),
                  QStringLiteral("%1/%2/%3/on").arg(c.keepAlive).arg(c.staleAfter).arg(c.endStaleAfter));
    }
    // Mending the one value saves the set.
    scripted->clear();
    type(page->spnEndStaleAfter, 7200);
    page->sbSaveSettings->click();
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40767)});
    EXPECT_EQ(stored(), QStringLiteral("3600/7200/7200/on"));
}

// The values are read when the page is shown: another workstation's commit
// does not overwrite what is being typed; the next showing brings it.
TEST_F(SessionsPageTest, TheSettingsAreReadWhenThePageIsShown)
{
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(fields(page), QStringLiteral("30/90/600/on")); // the defaults: nothing stored yet
    type(page->spnKeepAlive, 45);
    storeOwnSettings();
    page->CheckForChanges();
    EXPECT_EQ(fields(page), QStringLiteral("45/90/600/on"));

    window->PageControl->setCurrentWidget(window->tsUsers);
    window->PageControl->setCurrentWidget(page);
    QApplication::processEvents();
    EXPECT_EQ(fields(page), QStringLiteral("20/60/300/off"));
}

// Saving has a key, named in the button's description, and is pressed from
// a field of the group; Enter in a field saves nothing.
TEST_F(SessionsPageTest, SavingTheSettingsHasAKeyAndEnterDoesNotSave)
{
    storeOwnSettings();
    TSessionsPage *page = showPage();
    ASSERT_TRUE(page);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QString key = QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText);
    EXPECT_EQ(page->sbSaveSettings->toolTip(), Catalog::text(40766));
    EXPECT_EQ(page->sbSaveSettings->accessibleDescription(),
              Catalog::text(40766) + QStringLiteral(" (") + key + QLatin1Char(')'));

    type(page->spnKeepAlive, 25);
    QTest::keyClick(page->spnKeepAlive, Qt::Key_Return);
    EXPECT_EQ(stored(), QStringLiteral("20/60/300/off"));
    EXPECT_TRUE(scripted->texts().isEmpty());

    QTest::keyClick(page->spnKeepAlive, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(), QStringLiteral("25/60/300/off"));
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40767)});
}

} // namespace
