/*
 * Tests the change of a user's password twice over: through ChangeUserPassword with a scripted
 * dialog, and on TMudaPwd objects built directly. The component tests start with ana logged in
 * under A and judge a change by the messages shown, the users row, the number of history rows and
 * the password held by User(). The dialog tests leave the store alone and look at the field
 * checks, the focus moves and the layout. The dialog runs inside ChangeUserPassword, so the
 * answers, or the timer that types them, must be ready before that call. The end-to-end test joins
 * both halves with key events.
 */
#include "componentfixture.h"
#include "tests/support/fixedclock.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "store/tabledefs.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

// Each test of this fixture begins with ana logged in under A and an empty message list, so a
// message found later belongs to the change under test. Tests that need a second user or an extra
// history row add it themselves.
class PasswordChangeTest : public ComponentFixture
{
protected:
    FixedClock clock; // the change's date comes from the security clock

    // The order counts: the component comes first, then the user, then the login that names her.
    // Messages shown on the way are dropped at the end.
    void SetUp() override
    {
        ComponentFixture::SetUp();
        makeComponent();
        anaId = addUser(QStringLiteral("ana"), QStringLiteral("A"));
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without ana logged in.
        ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("A")));
        scripted->clear();
    }
    // Changes the password through the dialog; returns the messages shown.
    QStringList change(const QString &oldPwd, const QString &newPwd)
    {
        // Clearing first limits the returned list to this one change. Tests can therefore chain
        // calls and compare the entire list with a single text.
        scripted->clear();
        // Both answers are queued before the call. A refusal that opens the dialog again meets the
        // cancel, so ChangeUserPassword returns instead of waiting for input.
        DialogDriver driver;
        driver.change(oldPwd, newPwd);
        driver.cancelMudaPwd(); // if the dialog asks again
        component->ChangeUserPassword();
        return scripted->texts();
    }
    // Set in SetUp. History rows are looked up by user id and entry together, so the password
    // alone would not find one.
    int anaId = 0;
    // Compared as a list of one element, so a second message after the right one fails the test as
    // well.
    const QString done = QStringLiteral("Mudança de senha efetuada");
    const QString reused = QStringLiteral("Senha já usada anteriormente. Escolha outra senha.");
};

// One accepted change has to show in the message, in the users row with its date, in one new
// history row for the replaced password, and in the logged-in user's record.
TEST_F(PasswordChangeTest, SuccessStoresBothAndTheNextChangeAsksTheNewPassword)
{
    const int before = historyRows();
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("B")), QStringList(done));
    EXPECT_EQ(scripted->messages().first().kind, MessageKind::Information);
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("B"));
    EXPECT_EQ(userField("LAST_PWD_CHANGE")->asDate(), clock.today());
    EXPECT_EQ(historyRows(), before + 1);
    // What is filed is the replaced password A, not the new B. The lookup also moves the history
    // table to that row, which the date check below reads, hence the ASSERT.
    ASSERT_TRUE(Users->tblHistory->findKey({anaId, historyEntry(anaId, QStringLiteral("A"))}));
    EXPECT_EQ(Users->tblHistory->fieldByName(QStringLiteral("CHANGE_DATE"))->asDate(),
              clock.today());
    EXPECT_EQ(component->User()->Password, QStringLiteral("B"));

    // The old password field now has to hold B.
    scripted->clear();
    DialogDriver driver;
    QString current;
    // The handler copies what the dialog was given and rejects it, so this second call reads the
    // expected old password without changing anything.
    driver.onMudaPwd([&](TMudaPwd &d) {
        current = d.CurrentPassword;
        d.reject();
    });
    component->ChangeUserPassword();
    EXPECT_EQ(current, QStringLiteral("B"));
}

// The steps form a chain: each starts from the password the step before left. After the second row
// the history holds A, after the fourth it holds A and a, and that is why the third and fifth are
// refused.
TEST_F(PasswordChangeTest, ReuseRules)
{
    struct Step {
        const char *from;
        const char *to;
        bool accepted;
    } steps[] = {
        {"A", "A", false}, // the current one
        {"A", "a", true},  // case only: a different password
        {"a", "A", false}, // A is in the history now
        {"a", "B", true},
        {"B", "a", false}, // and so is a
    };
    for (const Step &s : steps) {
        const QStringList texts = change(QLatin1String(s.from), QLatin1String(s.to));
        EXPECT_EQ(texts, s.accepted ? QStringList(done) : QStringList(reused))
            << s.from << "->" << s.to;
        // A refused step leaves the user at its starting password. A to A fails, for example, so
        // the next row starts from A again.
        EXPECT_EQ(component->User()->Password, QLatin1String(s.accepted ? s.to : s.from));
    }
}

// C is in bia's history, not in ana's, so ana may take it. The search has to go by user id and not
// by password alone.
TEST_F(PasswordChangeTest, OtherUsersHistoryDoesNotCountWhereverTheTableStands)
{
    const int biaId = addUser(QStringLiteral("bia"), QStringLiteral("x"));
    // The row is written straight into the table, so bia gets a history without logging in. Her id
    // goes into the reference as well as into USER_ID.
    Users->tblHistory->append();
    Users->tblHistory->fieldByName(QStringLiteral("USER_ID"))->setAsInteger(biaId);
    Users->tblHistory->fieldByName(QStringLiteral("USER_PWD"))->setAsString(passwordReference(biaId, QStringLiteral("C")));
    Users->tblHistory->post();
    // The users table now stands on bia. A change that wrote to the current row would give her C,
    // and the last two checks would show it.
    ASSERT_TRUE(Users->tblUsers->findKey({QStringLiteral("bia")})); // as an admin window might
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("C")), QStringList(done));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("C"));
    EXPECT_EQ(storedPassword(QStringLiteral("bia")), QStringLiteral("x"));
}

// The refusal rests on the history row itself. B to A is refused while A's row exists and accepted
// once it is removed, with no new login in between.
TEST_F(PasswordChangeTest, DeletedHistoryRowNoLongerBlocks)
{
    ASSERT_EQ(change(QStringLiteral("A"), QStringLiteral("B")), QStringList(done));
    ASSERT_EQ(change(QStringLiteral("B"), QStringLiteral("A")), QStringList(reused));
    ASSERT_TRUE(Users->tblUsers->findKey({QStringLiteral("ana")}));
    ASSERT_TRUE(Users->tblHistory->findKey({anaId, historyEntry(anaId, QStringLiteral("A"))}));
    Users->tblHistory->remove();
    EXPECT_EQ(change(QStringLiteral("B"), QStringLiteral("A")), QStringList(done));
}

// Builds a current password that the history holds already: A to B files A, and the reset makes A
// current again. The change to C then files A a second time and must not fail on the duplicate.
TEST_F(PasswordChangeTest, HistoryAlreadyHoldingTheOldPasswordIsFine)
{
    // An administrator reset ana's password to one she had before.
    ASSERT_EQ(change(QStringLiteral("A"), QStringLiteral("B")), QStringList(done));
    ASSERT_TRUE(Users->tblUsers->findKey({QStringLiteral("ana")}));
    Users->tblUsers->edit();
    userField("USER_PWD")->setAsString(passwordReference(anaId, QStringLiteral("A")));
    Users->tblUsers->post();
    // After the first change User() still holds B, and writing the table does not log anyone in.
    // The new login brings the record to A, which the dialog expects as the old password.
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("A")));
    const int before = historyRows();
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("C")), QStringList(done));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("C"));
    // The replaced password's reference moves into the history whatever
    // it holds already: one row per change, both refuse A.
    EXPECT_EQ(historyRows(), before + 1);
    EXPECT_EQ(change(QStringLiteral("C"), QStringLiteral("A")), QStringList(reused));
    EXPECT_EQ(component->User()->Password, QStringLiteral("C"));
}

TEST_F(PasswordChangeTest, StoreFailureStoresNeitherRow)
{
    // The history refuses the row: the users row must not keep the new
    // password either, and no half-inserted history row stays pending.
    Users->tblHistory->setHandler(odb::Table::Event::BeforePost, [](odb::Table &) {
        // BeforePost runs while the history row is inserted but not yet posted, so the error
        // strikes in the middle of an insert. That is why both tables are checked for the Browse
        // state below.
        throw odb::EDBEngineError(odb::StoreFailure, QStringLiteral("disk full"));
    });
    const int before = historyRows();
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("B")),
              QStringList(QStringLiteral("Não foi possível alterar senha")));
    // A failed store is reported with the same kind as a success, so the text is what tells the
    // two apart.
    EXPECT_EQ(scripted->messages().first().kind, MessageKind::Information);
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("A"));
    EXPECT_EQ(historyRows(), before);
    EXPECT_EQ(Users->tblHistory->state(), odb::Table::State::Browse);
    EXPECT_EQ(Users->tblUsers->state(), odb::Table::State::Browse);
    // The record in memory must follow the store: had it moved to B, the next dialog would ask for
    // a password that was never stored.
    EXPECT_EQ(component->User()->Password, QStringLiteral("A"));
    // Once the store works again the same change goes through.
    Users->tblHistory->setHandler(odb::Table::Event::BeforePost, nullptr);
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("B")), QStringList(done));
}

// Regression: the change's transaction began outside its guarded block, so a
// store that another writer holds threw the engine's error to the host.
TEST_F(PasswordChangeTest, AStoreAnotherWriterHoldsEndsIn40005WithNothingStored)
{
    const int before = historyRows();
    // A second database object on the same directory is a connection of its own, so its
    // transaction competes with the component's as another program's would.
    odb::Database other;
    other.setDatabaseName(QStringLiteral("dbOtherWriter"));
    other.setDriverName(QStringLiteral("STANDARD"));
    other.setParams({QStringLiteral("PATH=") + store->dir()});
    other.open();
    other.startTransaction(); // holds the write lock until rolled back

    QStringList shown;
    // The assignment sits inside the macro. If an error did escape, shown would stay empty and the
    // message check below would fail too.
    EXPECT_NO_THROW(shown = change(QStringLiteral("A"), QStringLiteral("B")));
    // The lock has to go before the last change of this test, which must succeed. Releasing it
    // here also lets the checks in between read a free store.
    other.rollback();
    other.close();
    EXPECT_EQ(shown, QStringList(QStringLiteral("Não foi possível alterar senha")));
    // The refused change must not leave a transaction of its own open on the component's
    // connection.
    EXPECT_FALSE(Users->tblUsers->database()->inTransaction());
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("A"));
    EXPECT_EQ(historyRows(), before);
    EXPECT_EQ(component->User()->Password, QStringLiteral("A"));
    // Once the other writer is gone the same change goes through.
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("B")), QStringList(done));
}

// A store this workstation may read but not write (a read-only file or
// share, a server role without write rights): the change is refused with
// 40005, the engine's error does not reach the caller, and nothing of the
// change is left behind; once the store may be written the same change
// goes through.
TEST_F(PasswordChangeTest, AReadOnlyStoreEndsIn40005WithNothingStored)
{
    odb::Store &connection = component->connection()->store();
    const bool server = odb::Store::isServerLocation(connection.directory());
    auto setReadOnly = [&](bool on) {
        if (server)
            connection.exec(QStringLiteral("SET default_transaction_read_only = %1")
                                .arg(on ? QStringLiteral("on") : QStringLiteral("off")));
        else
            connection.exec(QStringLiteral("PRAGMA query_only = %1").arg(on ? 1 : 0));
    };
    const int before = historyRows();
    setReadOnly(true);
    QStringList shown;
    EXPECT_NO_THROW(shown = change(QStringLiteral("A"), QStringLiteral("B")));
    EXPECT_EQ(shown, QStringList(Catalog::text(40005)));
    EXPECT_FALSE(Users->tblUsers->database()->inTransaction());
    EXPECT_EQ(Users->tblUsers->state(), odb::Table::State::Browse);
    EXPECT_EQ(Users->tblHistory->state(), odb::Table::State::Browse);
    EXPECT_EQ(component->User()->Password, QStringLiteral("A"));
    // The setting stays on the connection until it is reset, and the change at the end has to
    // write.
    setReadOnly(false);
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("A"));
    EXPECT_EQ(historyRows(), before);
    EXPECT_EQ(change(QStringLiteral("A"), QStringLiteral("B")), QStringList(done));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("B"));
}

// Cancelling is silent: a refusal shows a message, a cancel shows none.
TEST_F(PasswordChangeTest, CancelStoresNothing)
{
    scripted->clear();
    DialogDriver driver;
    driver.cancelMudaPwd();
    component->ChangeUserPassword();
    EXPECT_TRUE(scripted->messages().isEmpty());
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("A"));
    // The global points at the dialog while it is open, and must be null again once the call has
    // returned.
    EXPECT_EQ(uMudaPwd, nullptr);
}

// A character the store cannot represent could end up as a substitute, and the user would then
// have a password nobody typed. The change is refused with one warning and A stays valid.
TEST_F(PasswordChangeTest, PasswordTheStoreCannotKeepIsRefusedNotReplaced)
{
    scripted->clear();
    DialogDriver driver;
    driver.change(QStringLiteral("A"), QStringLiteral("ŁŁ"));
    driver.cancelMudaPwd();
    component->ChangeUserPassword();
    // The count is asserted because first() on an empty list is not allowed.
    ASSERT_EQ(scripted->messages().size(), 1);
    EXPECT_EQ(scripted->messages().first().kind, MessageKind::Warning);
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("A"));
}

using PasswordChangeBeforeLogin = ComponentFixture;

// Nobody is logged in: the dialog does not open, the component says so and
// nothing is stored.
TEST_F(PasswordChangeBeforeLogin, SaysNobodyIsLoggedInAndStoresNothing)
{
    // With false the loading is left to the test. FinishLoading creates the user record, but
    // nobody logs in, so its password is empty.
    makeComponent(false);
    component->FinishLoading();
    DialogDriver driver;
    // The empty old password equals the one in the record, so a dialog that did open would not
    // fail on the old-password check. The count of shown dialogs proves that it stayed closed.
    driver.change(QString(), QStringLiteral("novo"));
    component->ChangeUserPassword();
    EXPECT_EQ(driver.mudaShown(), 0);
    EXPECT_EQ(scripted->texts(), QStringList{Catalog::text(40821)});
    EXPECT_TRUE(component->User()->Password.isEmpty());
}

// --- The dialog itself. ---

class MudaPwdDialogTest : public ComponentFixture
{
};

TEST_F(MudaPwdDialogTest, LayoutAndCaptions)
{
    TMudaPwd dialog;
    EXPECT_EQ(dialog.size(), QSize(236, 204)); // the fields and the strength meter
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mudança de senha"));
    EXPECT_EQ(dialog.lblOldPassword->text(), QStringLiteral("Digite sua senha &antiga:"));
    EXPECT_EQ(dialog.lblNewPassword->text(), QStringLiteral("Digite sua &nova senha:"));
    EXPECT_EQ(dialog.lblPasswordAgain->text(), QStringLiteral("&Redigite sua nova senha:"));
    EXPECT_EQ(dialog.OKBtn->text(), QStringLiteral("Ok"));
    EXPECT_EQ(dialog.CancelBtn->text(), QStringLiteral("Cancelar"));
    // The length limit is the size of the stored field, so the dialog cannot take more characters
    // than the store keeps.
    for (QLineEdit *edit : {dialog.SenhaAntiga, dialog.Password1, dialog.Password2}) {
        EXPECT_EQ(edit->maxLength(), TableDefs::UserPasswordSize);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // The mask character is a style hint and can differ from widget to widget, so the field
        // itself is passed along with the question.
        EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                  '*');
    }
    // Widgets are found by object name at any depth, so moving one to another panel passes while
    // renaming it fails.
    for (const char *name : {"Panel1", "Panel3", "lblOldPassword", "SenhaAntiga", "lblNewPassword",
                             "Password1", "lblPasswordAgain", "Password2", "OKBtn", "CancelBtn"})
        EXPECT_NE(dialog.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    // The chain follows the order of typing and then goes to the buttons. The key-driven tests
    // rely on it when they move from field to field.
    EXPECT_EQ(nextTabStop(dialog.SenhaAntiga), dialog.Password1);
    EXPECT_EQ(nextTabStop(dialog.Password1), dialog.Password2);
    EXPECT_EQ(nextTabStop(dialog.Password2), dialog.OKBtn);
    EXPECT_EQ(nextTabStop(dialog.OKBtn), dialog.CancelBtn);
}

TEST_F(MudaPwdDialogTest, OkChecksTheNewPasswordsAndStaysOpen)
{
    // The two new passwords are compared with case, so abc and ABC differ. Two empty ones are
    // equal and fail under another message number, 40002.
    struct Case {
        const char *p1;
        const char *p2;
        int message; // 0: accepted
    } cases[] = {
        {"abc", "abd", 40006}, {"abc", "ABC", 40006}, {"", "", 40002}, {"abc", "abc", 0},
    };
    for (const Case &c : cases) {
        scripted->clear();
        TMudaPwd dialog;
        // The old password is made to match, so that the outcome depends on the two new ones
        // alone.
        dialog.CurrentPassword = QStringLiteral("old");
        dialog.SenhaAntiga->setText(QStringLiteral("old"));
        dialog.Password1->setText(QLatin1String(c.p1));
        dialog.Password2->setText(QLatin1String(c.p2));
        dialog.OKBtnClick();
        // The click handler is called without running the dialog, so the result keeps its starting
        // value 0 unless the dialog accepts.
        EXPECT_EQ(dialog.result(), c.message ? 0 : int(QDialog::Accepted)) << c.p1;
        if (c.message) {
            EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(c.message))) << c.p1;
            EXPECT_EQ(dialog.Password1->text(), QLatin1String(c.p1)); // texts kept
            EXPECT_EQ(dialog.Password2->text(), QLatin1String(c.p2));
        }
    }
}

// The old password is checked with case, Old against old, both when the field is left and on OK.
// The matching new passwords n and n show that OK fails for the old one.
TEST_F(MudaPwdDialogTest, WrongOldPasswordIsRefusedOnLeavingAndOnOk)
{
    TMudaPwd dialog;
    dialog.CurrentPassword = QStringLiteral("Old");
    dialog.SenhaAntiga->setText(QStringLiteral("old"));
    dialog.SenhaAntigaExit();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(40002)));
    dialog.Password1->setText(QStringLiteral("n"));
    dialog.Password2->setText(QStringLiteral("n"));
    dialog.OKBtnClick();
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    dialog.SenhaAntiga->setText(QStringLiteral("Old"));
    // Clearing here means the silence checked below is about the corrected password and not about
    // the earlier refusals.
    scripted->clear();
    dialog.SenhaAntigaExit();
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(MudaPwdDialogTest, LeavingForCancelSkipsTheCheck)
{
    TMudaPwd dialog;
    dialog.CurrentPassword = QStringLiteral("Old");
    dialog.show();
    dialog.activateWindow();
    // focusWidget() reports a widget only while its window is active, so without this wait the
    // focus checks would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.SenhaAntiga->setFocus();
    QTest::keyClicks(dialog.SenhaAntiga, QStringLiteral("wrong"));
    // Going backwards from the first field wraps round to the last stop of the tab chain, the
    // cancel button.
    QTest::keyClick(dialog.SenhaAntiga, Qt::Key_Tab, Qt::ShiftModifier); // to CancelBtn
    // Pending events run first, so a check queued by the focus change would have shown its message
    // by now.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), dialog.CancelBtn);
    EXPECT_TRUE(scripted->messages().isEmpty());
    dialog.SenhaAntiga->setFocus();
    QTest::keyClick(dialog.SenhaAntiga, Qt::Key_Return); // to Password1: checked
    QApplication::processEvents();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(40002)));
    // After a failed check the focus is back in the old-password field, although Return had moved
    // on.
    EXPECT_EQ(QApplication::focusWidget(), dialog.SenhaAntiga);
    dialog.hide();
}

// End to end: the real dialog, typed into with key events, under the login's
// user record.
class PasswordChangeEndToEnd : public PasswordChangeTest
{
};

// ChangeUserPassword does not return while the dialog is open, so the typing is done by a timer
// that fires inside the dialog's own event loop.
TEST_F(PasswordChangeEndToEnd, TypingOldAndNewPasswordsChangesIt)
{
    bool typed = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TMudaPwd *d = uMudaPwd;
        // The timer keeps ticking, so it waits here until the dialog exists and is visible, and
        // does nothing more once the typing has begun.
        if (typed || !d || !d->isVisible())
            return;
        // Set before the typing, because waiting for the window and processing events below can
        // let the timer fire again.
        typed = true;
        // Ends a dialog that the keys failed to close, so the test fails instead of hanging. With
        // the dialog as context object, the shot is dropped when the dialog is destroyed in time.
        QTimer::singleShot(5000, d, [d] {
            ADD_FAILURE() << "password dialog left open";
            d->reject();
        });
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d)) {
            ADD_FAILURE() << "dialog not active";
        }
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents(); // the old-password check
        // These are 22 characters and the field keeps 20, so XY is lost. The repeated password is
        // cut in the same way, and the two still match.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("nova1234567890abcdefXY"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("nova1234567890abcdefXY"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return in the last field moves to the OK button without pressing it; the space key does
        // that.
        EXPECT_EQ(QApplication::focusWidget(), d->OKBtn);
        QTest::keyClick(d->OKBtn, Qt::Key_Space);
    });
    timer.start();
    component->ChangeUserPassword();
    EXPECT_TRUE(typed);
    // What the password field holds at most: the rest was never typed in.
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("nova1234567890abcdef"));
    EXPECT_EQ(component->User()->Password, QStringLiteral("nova1234567890abcdef"));
    EXPECT_EQ(scripted->texts(), QStringList(done));
}
