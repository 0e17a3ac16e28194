// The users page: list and data sub-pages, "Novo Usuário", "Mudar Dados",
// "Acessos", "Eliminar Usuário" and "Mudar Senha".
#include "pagesfixture.h"
#include "platform/dbctrls/dbgrid.h"
#include "tests/support/fixedclock.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = odb::Table::State;
// Lets a failed comparison print readable text, which the test library does for std::string but
// not for QString.
std::string s(const QString &text) { return text.toStdString(); }

// Exercises the users page by calling the window's handlers or clicking its widgets, with dialogs
// answered by driver and messages by scripted. Results are then read from the store by SQL, so
// that a value merely shown on the page does not pass for a stored one. Rights are compared as one
// character per menu item in a string: "101" allows the first and third items, and "---" means
// that the user has no rights rows. Table states are checked as well, because the page shares its
// tables with the login and must not leave them in editing.
class UsersPageTest : public PagesFixture
{
protected:
    FixedClock clock; // dates the page writes come from the security clock

    // Reads the row the page's own table stands on, so its answer changes with navigation, whereas
    // userValue looks a user up by name.
    odb::Field *current(const char *name) { return module->tblUsers->fieldByName(QLatin1String(name)); }
    // Counts the superuser's row too, which the page's list leaves out: with no user added this is
    // 1 while the list is empty.
    int users() { return count(QStringLiteral("Select count(*) From Users")); }
    int uaccessRows() { return count(QStringLiteral("Select count(*) From UAccess")); }
};

TEST_F(UsersPageTest, OnlyMasterDisablesEverythingButNewUser)
{
    openWindow();
    // The superuser is stored but not listed, so the page sees an empty table.
    EXPECT_EQ(module->tblUsers->recordCount(), 0);
    EXPECT_FALSE(window->sbChangeUserData->isEnabled());
    EXPECT_FALSE(window->sbUserAccess->isEnabled());
    EXPECT_FALSE(window->sbDeleteUser->isEnabled());
    EXPECT_FALSE(window->pcUsers->isEnabled());
    EXPECT_TRUE(window->sbNewUser->isEnabled());
    // The empty list makes every operation but "Novo Usuário" a no-op.
    window->sbChangeUserDataClick();
    // The handlers are called directly, past the disabled buttons, so each must cope by itself
    // with having no current user.
    window->sbDeleteUserClick();
    window->btnChangePasswordClick();
    EXPECT_TRUE(scripted->texts().isEmpty());

    newUser(QStringLiteral("joao"));
    EXPECT_TRUE(driver.idle());
    EXPECT_EQ(module->tblUsers->recordCount(), 1);
    EXPECT_TRUE(window->sbChangeUserData->isEnabled());
    EXPECT_TRUE(window->sbDeleteUser->isEnabled());
    EXPECT_TRUE(window->pcUsers->isEnabled());
}

TEST_F(UsersPageTest, NewUserIsStoredWithEncodedNamePasswordAndNoHistory)
{
    openWindow();
    newUser(QStringLiteral("joao"));
    ASSERT_TRUE(scripted->texts().isEmpty()) << s(scripted->texts().join('|'));
    // The password given to the new user equals the name here. The next check shows that the
    // column itself holds a reference and not these words.
    EXPECT_EQ(storedPassword(QStringLiteral("joao")), QStringLiteral("joao"));
    EXPECT_TRUE(PasswordVault::IsReference(userValue(QStringLiteral("joao"), "USER_PWD").toString()));
    EXPECT_EQ(userValue(QStringLiteral("joao"), "LAST_PWD_CHANGE").toDate(), clock.today());
    // The expiration date starts as today's date from the fixed clock rather than empty.
    EXPECT_EQ(userValue(QStringLiteral("joao"), "EXPIRATION_DATE").toDate(), clock.today());
    // The superuser's is the one row there before, so the first new user gets 2.
    EXPECT_EQ(userId(QStringLiteral("joao")), 2);
    // A first password replaces nothing, so it makes no history entry.
    EXPECT_EQ(count(QStringLiteral("Select count(*) From History")), 0);
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersList);
}

TEST_F(UsersPageTest, ExistingNameOrMasterIsAlreadyRegistered)
{
    addUser(QStringLiteral("ana"));
    openWindow();
    // Both counts are taken after the window has opened, so anything the opening stores is already
    // in them.
    const int before = users();
    const int rightsBefore = uaccessRows();
    // "ana" is in the list but "master" is not, so a check that looked at the listed rows alone
    // would let the second name through.
    for (const char *name : {"ana", "master"}) {
        scripted->clear();
        newUser(QLatin1String(name));
        EXPECT_EQ(scripted->texts(), QStringList({Catalog::text(40008)})) << name;
        EXPECT_EQ(users(), before);
        // A refused user must not leave rights rows behind.
        EXPECT_EQ(uaccessRows(), rightsBefore);
        // The draft row is dropped, not left waiting in the table.
        EXPECT_EQ(module->tblUsers->state(), State::Browse);
    }
    EXPECT_TRUE(window->sbNewUser->isEnabled());
}

TEST_F(UsersPageTest, NewUserRightsComeFromItsProfileForEveryItem)
{
    const int prof = addProfile(QStringLiteral("Caixa"));
    openWindow();
    // The rights strings below have one digit per item, so they fit a menu of exactly three.
    ASSERT_EQ(menuIds().size(), 3);
    setProfileRights(prof, QStringLiteral("101"));
    newUser(QStringLiteral("comperfil"), QStringLiteral("Caixa"));
    newUser(QStringLiteral("semperfil"));
    EXPECT_EQ(s(userRights(userId(QStringLiteral("comperfil")))), "101");
    // "000" and not "---": a user without a profile still gets a row for every item, each refused.
    EXPECT_EQ(s(userRights(userId(QStringLiteral("semperfil")))), "000");
    EXPECT_EQ(userValue(QStringLiteral("comperfil"), "PROFILE_ID").toInt(), prof);
}

TEST_F(UsersPageTest, AFailureStoresNoUserAndNoRights)
{
    openWindow();
    const int before = users();
    // Taken as a baseline because the table is not empty even before the first user is added.
    const int rightsBefore = uaccessRows();  // the superuser's
    // The third rights row fails to store.
    int rows = 0;
    // Two rights rows go through and the third throws, so the user and two rows have already been
    // posted when the failure comes. Undoing just the failed row would leave a user with partial
    // rights.
    module->tblUAccess->setHandler(odb::Table::Event::BeforePost, [&](odb::Table &) {
        if (++rows == 3)
            throw Exception(QStringLiteral("disk full"));
    });
    newUser(QStringLiteral("joao"));
    // The exception's own text reaches the administrator, once.
    EXPECT_EQ(scripted->texts(), QStringList({QStringLiteral("disk full")}));
    EXPECT_EQ(users(), before);
    EXPECT_EQ(uaccessRows(), rightsBefore);
    EXPECT_EQ(module->tblUsers->state(), State::Browse);
    EXPECT_EQ(module->tblUAccess->state(), State::Browse);
    // A transaction left open here would swallow the second attempt below.
    EXPECT_FALSE(module->tblUsers->database()->inTransaction());
    // The page still works afterwards.
    module->tblUAccess->setHandler(odb::Table::Event::BeforePost, nullptr);
    newUser(QStringLiteral("joao"));
    EXPECT_EQ(users(), before + 1);
    // The retry must yield a full set of three rows, with nothing left from the failed attempt.
    EXPECT_EQ(s(userRights(userId(QStringLiteral("joao")))), "000");
}

TEST_F(UsersPageTest, CancelledDialogStoresNothing)
{
    openWindow();
    // The name is typed before cancelling, so there is a filled draft that has to be thrown away.
    driver.on<TNewUser>([](TNewUser &d) {
        d.DBEdit1->setText(QStringLiteral("ana"));
        d.CancelBtn->click();
    });
    window->sbNewUserClick();
    // The one remaining row is the superuser's.
    EXPECT_EQ(users(), 1);
    EXPECT_EQ(module->tblUsers->state(), State::Browse);
}

TEST_F(UsersPageTest, APickerDateForOneUserNeverReachesAnother)
{
    addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    // bia gets her own date before the window opens, so the page reads it as any stored value.
    exec(QStringLiteral("Update Users Set USER_EXPIRE=1, EXPIRATION_DATE='2029-02-03' Where USER_NAME='bia'"));
    openWindow();
    module->tblUsers->first();
    // The rest of the test relies on ana being first and bia next.
    ASSERT_EQ(s(current("USER_NAME")->asString()), "ana");
    window->sbChangeUserDataClick();
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersData);
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
    // ana does not expire yet, so the picker stays disabled until the box is clicked.
    EXPECT_FALSE(window->DBDateTimePicker1->isEnabled());
    window->cbxUSER_EXPIRE->click();
    EXPECT_TRUE(window->DBDateTimePicker1->isEnabled());
    window->DBDateTimePicker1->setDate(QDate(2031, 1, 1));
    // Moving on stores ana's 2031-01-01 and must load bia's 2029-02-03 into the picker. If the
    // picker kept its date, leaving the page would write 2031-01-01 into bia's row.
    window->DBNavigator2->btnClick(DBNavigator::Next);
    EXPECT_EQ(s(current("USER_NAME")->asString()), "bia");
    EXPECT_EQ(window->DBDateTimePicker1->date(), QDate(2029, 2, 3));
    // Leaving the page stores bia's record too, which is the moment a leftover date would do its
    // damage.
    window->tsUsersDataExit();
    EXPECT_EQ(userValue(QStringLiteral("ana"), "EXPIRATION_DATE").toDate(), QDate(2031, 1, 1));
    EXPECT_EQ(userValue(QStringLiteral("bia"), "EXPIRATION_DATE").toDate(), QDate(2029, 2, 3));
}

TEST_F(UsersPageTest, AccessOrNewUserWithoutTheDataPageKeepTheDate)
{
    addUser(QStringLiteral("ana"));
    exec(QStringLiteral("Update Users Set EXPIRATION_DATE='2028-08-08' Where USER_NAME='ana'"));
    openWindow();
    // The data page is never shown in this test, so its picker was never set by the administrator.
    // Neither going to the access page nor adding a user may write the picker's date over ana's.
    window->sbUserAccessClick();
    EXPECT_EQ(window->PageControl->currentWidget(), window->tsPrograms);
    EXPECT_EQ(window->pcPrograms->currentWidget(), window->tsAccessUsers);
    newUser(QStringLiteral("bia"));
    EXPECT_EQ(userValue(QStringLiteral("ana"), "EXPIRATION_DATE").toDate(), QDate(2028, 8, 8));
}

TEST_F(UsersPageTest, ProfileChangeOnTheDataPageReplacesRightsAndNoChangeKeepsThem)
{
    const int caixa = addProfile(QStringLiteral("Caixa"));
    const int gerente = addProfile(QStringLiteral("Gerente"));
    const int ana = addUser(QStringLiteral("ana"), caixa);
    openWindow();
    setProfileRights(gerente, QStringLiteral("011"));
    // "111" matches neither profile: Gerente has "011" and Caixa was given no rights here.
    // Whichever rights ana ends up with can therefore be traced to their source.
    exec(QStringLiteral("Update UAccess Set AUTHORIZED=1 Where USER_ID=%1").arg(ana));
    module->tblUsers->first();

    window->sbChangeUserDataClick();
    // Leaving the page stores the record, but rights are copied from the profile only when the
    // profile has changed. Copying them on every exit would wipe rights granted to the user
    // individually.
    window->tsUsersDataExit();  // unchanged profile: own rights stay
    EXPECT_EQ(s(userRights(ana)), "111");

    window->sbChangeUserDataClick();
    ASSERT_TRUE(window->DBLookupComboBox1->selectText(QStringLiteral("Gerente")));
    window->tsUsersDataExit();
    // The new profile's rights replace the old ones instead of being added: the first item,
    // allowed before, is now refused.
    EXPECT_EQ(s(userRights(ana)), "011");
    EXPECT_EQ(userValue(QStringLiteral("ana"), "PROFILE_ID").toInt(), gerente);
}

TEST_F(UsersPageTest, ChangePasswordResets)
{
    // Five letters longer than the 20 that are kept.
    const QString long25 = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    struct Case {
        // What the administrator enters at each prompt in turn; nullopt cancels.
        QList<std::optional<QString>> entries;
        QString stored;  // empty: unchanged
        int prompts;
        bool errorShown;
    };
    // Spaces alone are a valid password and are not trimmed. An empty entry brings the error and a
    // second prompt. Cancelling ends at once without a message. The 25 letters are silently cut to
    // 20, so "abcdefghijklmnopqrst" is stored.
    const QList<Case> cases = {
        {{QStringLiteral("   ")}, QStringLiteral("   "), 1, false},
        {{QString(), QStringLiteral("nova")}, QStringLiteral("nova"), 2, true},
        {{std::nullopt}, QString(), 1, false},
        {{long25}, long25.left(20), 1, false},
    };
    const int ana = addUser(QStringLiteral("ana"));
    addHistory(ana, historyReference(ana, QStringLiteral("velha")));
    openWindow();
    for (const Case &c : cases) {
        // Puts a known value and no date back, so that whatever is found afterwards was written by
        // this case. "orig" is a plain marker to compare with, not a reference.
        exec(QStringLiteral("Update Users Set USER_PWD='orig', LAST_PWD_CHANGE=NULL Where USER_ID=%1").arg(ana));
        // The update went past the table, which has to read its row again before the page uses it.
        module->tblUsers->refresh();
        scripted->clear();
        scripted->answerInputs(c.entries);
        window->btnChangePasswordClick();
        EXPECT_EQ(scripted->prompts().size(), c.prompts);
        // Compares in both directions: the error must appear where expected and stay away
        // elsewhere.
        EXPECT_EQ(scripted->texts().contains(Catalog::text(40002)), c.errorShown);
        const QString stored = userValue(QStringLiteral("ana"), "USER_PWD").toString();
        // Three spaces are not an empty string, so the first case goes to the other branch and is
        // checked as stored.
        if (c.stored.isEmpty()) {
            EXPECT_EQ(s(stored), "orig");
            EXPECT_TRUE(scripted->texts().isEmpty());
        } else {
            EXPECT_EQ(storedPassword(QStringLiteral("ana")), c.stored) << s(c.stored);
            EXPECT_EQ(userValue(QStringLiteral("ana"), "LAST_PWD_CHANGE").toDate(), clock.today());
            // Looks at the last text because in the second case the error message comes before the
            // confirmation.
            EXPECT_EQ(scripted->texts().last(), Catalog::text(40004));
        }
    }
    // After the loop these are the prompts of the last case; value(0) gives an empty string
    // instead of failing hard if there were none.
    EXPECT_EQ(scripted->prompts().value(0), Catalog::text(40095));
    // Three of the four cases stored a password, yet the entry made at the start is still the only
    // one: a reset neither adds to the history nor clears it.
    EXPECT_EQ(count(QStringLiteral("Select count(*) From History")), 1);
}

// The users page never shows what USER_PWD holds (a reference to a hash):
// the stored password and each history entry show as a fixed mask.
TEST_F(UsersPageTest, StoredPasswordAndHistoryShowAsAFixedMask)
{
    const int ana = addUser(QStringLiteral("ana"));
    TestPasswords::Set(database->store(), QStringLiteral("ana"), QStringLiteral("segredo"));
    const QString old = historyReference(ana, QStringLiteral("velha"));
    addHistory(ana, old);
    openWindow();
    window->sbChangeUserDataClick();
    const QString current = TestPasswords::StoredReference(database->store(), QStringLiteral("ana"));
    EXPECT_EQ(window->DBEdit3->echoMode(), QLineEdit::Password);
    // Five characters from inside the reference are enough to reveal a leak, even if the field
    // showed just part of it.
    EXPECT_FALSE(window->DBEdit3->displayText().contains(current.mid(3, 5)));
    const QString history = window->DBGridPwdHistory->toText();
    // Eight bullets, whatever the length of the entry behind them.
    EXPECT_TRUE(history.contains(QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"))) << s(history);
    EXPECT_FALSE(history.contains(old)) << s(history);
    // Also catches a grid that cuts off the first three characters and shows the rest.
    EXPECT_FALSE(history.contains(old.mid(3))) << s(history);
}

// Someone else knows a reset password: its owner must change it at the next
// login, as an imported account must. A cancelled reset marks nothing.
TEST_F(UsersPageTest, PasswordResetMarksTheAccountToChangeItAtNextLogin)
{
    const int ana = addUser(QStringLiteral("ana"));
    openWindow();
    window->sbChangeUserDataClick();
    const QString marked = QStringLiteral("Select count(*) From pwdchange Where USER_ID=%1").arg(ana);
    // The cancelled attempt comes first, so the count of 0 is not disturbed by an earlier mark.
    scripted->answerInputs({std::nullopt});
    window->btnChangePasswordClick();
    EXPECT_EQ(count(marked), 0);
    scripted->answerInputs({QStringLiteral("nova")});
    window->btnChangePasswordClick();
    // Exactly one row for the user, which the query looks up by identifier.
    EXPECT_EQ(count(marked), 1);
}

TEST_F(UsersPageTest, DeleteAnsweredNoKeepsEverythingAndYesRemovesAll)
{
    const int ana = addUser(QStringLiteral("ana"));
    addHistory(ana, historyReference(ana, QStringLiteral("velha")));
    openWindow();
    // Starting from the data page makes the page change visible: No stays there, Yes goes back to
    // the list.
    window->sbChangeUserDataClick();
    scripted->answerMessages({MbNo});
    window->sbDeleteUserClick();
    EXPECT_EQ(scripted->texts(), QStringList({Catalog::format(40010, QStringLiteral("ana"))}));
    EXPECT_EQ(users(), 2);
    // The rights rows still exist, each refused; after the deletion the same call gives "---".
    EXPECT_EQ(s(userRights(ana)), "000");
    EXPECT_EQ(count(QStringLiteral("Select count(*) From History")), 1);
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersData);

    scripted->clear();
    // The second answer is for a message that may follow the deletion.
    scripted->answerMessages({MbYes, MbOk});
    window->sbDeleteUserClick();
    EXPECT_EQ(users(), 1);
    // Users, rights and history are separate tables, and rows left in the last two could fall to a
    // later user given the same identifier.
    EXPECT_EQ(s(userRights(ana)), "---");
    EXPECT_EQ(count(QStringLiteral("Select count(*) From History")), 0);
    EXPECT_EQ(window->pcUsers->currentWidget(), window->tsUsersList);
    // ana was the last listed user, so the page returns to its empty state.
    EXPECT_FALSE(window->sbDeleteUser->isEnabled());
}

} // namespace

namespace {

TEST_F(UsersPageTest, ListEntryStoresTheEditAndDataPageSwitchStartsOne)
{
    addUser(QStringLiteral("ana"));
    openWindow();
    // Changes the page directly instead of through "Mudar Dados", so the switch itself must begin
    // the edit.
    window->pcUsers->setCurrentWidget(window->tsUsersData);  // the administrator's switch
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
    window->DBEdit2->setText(QStringLiteral("Ana Maria"));
    // Entering the list posts the pending edit; no separate save is needed.
    window->tsUsersListEnter();
    EXPECT_EQ(module->tblUsers->state(), State::Browse);
    EXPECT_EQ(s(userValue(QStringLiteral("ana"), "REAL_NAME").toString()), "Ana Maria");
    // Nothing pending: entering the list stores nothing and fails on nothing.
    window->tsUsersListEnter();
    EXPECT_TRUE(scripted->texts().isEmpty());
}

TEST_F(UsersPageTest, RenamingToAnExistingNameKeepsTheEdit)
{
    addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    openWindow();
    module->tblUsers->first();
    window->sbChangeUserDataClick();
    window->DBEdit1->setText(QStringLiteral("bia"));
    // Storing the taken name fails and the failure leaves tsUsersDataExit, which guarded reports
    // as false. The edit is neither stored nor dropped, so the administrator can correct the name.
    EXPECT_FALSE(guarded([this] { window->tsUsersDataExit(); }));
    EXPECT_EQ(scripted->messages().size(), 1);
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
    // The typed name is still in the field, while the next check finds the old one in the store.
    EXPECT_EQ(s(window->DBEdit1->text()), "bia");
    EXPECT_EQ(count(QStringLiteral("Select count(*) From Users Where USER_NAME='ana'")), 1);
    // Drops the rename that cannot be stored, so that closing the window does not try to store it
    // again.
    module->tblUsers->cancel();
}

// Regression: closing the window with a rename that cannot be stored showed
// "Key violation", left the users table filtered and in editing, and every
// later login of the process failed; a profile draft was stored silently by
// the next login. Closing always closes: a changed record is stored, or
// reported in the catalog's words (the engine's text as detail) and
// abandoned, and the filter goes.
TEST_F(UsersPageTest, ClosingStoresTheEditOrReportsAndAbandonsIt)
{
    addUser(QStringLiteral("ana"));
    addUser(QStringLiteral("bia"));
    addProfile(QStringLiteral("Caixa"));
    addProfile(QStringLiteral("Gerente"));
    struct Case {
        const char *name;
        bool profile;
        const char *typed;
        int message; // 0: none
        // For a refused rename this looks for the old value, for an accepted one the new value.
        const char *count; // a query that finds the expected stored row once
    };
    // The order matters, since the cases share one store. A refused rename leaves ana or Caixa in
    // place for the case after it; an accepted one does not, as ana is carla from then on.
    const Case cases[] = {
        {"user renamed to a taken name", false, "bia", 40008,
         "Select count(*) From Users Where USER_NAME='ana'"},
        {"user renamed to a free name", false, "carla", 0,
         "Select count(*) From Users Where USER_NAME='carla'"},
        {"profile renamed to a taken description", true, "Gerente", 40124,
         "Select count(*) From Profiles Where PROF_DESCRIPTION='Caixa'"},
        {"profile renamed to a free description", true, "Vendas", 0,
         "Select count(*) From Profiles Where PROF_DESCRIPTION='Vendas'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        if (c.profile) {
            // Caixa comes first, so typing "Gerente" collides with the other profile.
            module->tblProfiles->first();
            window->sbChangeProfileDataClick();
            window->DBEdit5->setText(QString::fromUtf8(c.typed));
        } else {
            module->tblUsers->first();
            window->sbChangeUserDataClick();
            window->DBEdit1->setText(QString::fromUtf8(c.typed));
        }
        // Leaves just the messages that closing itself brings.
        scripted->clear();
        // True in the refused cases too: a record that cannot be stored must not hold the window
        // open.
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        if (c.message) {
            // Stops the test on a mismatch, because the next line takes the first message without
            // checking that there is one.
            ASSERT_EQ(scripted->texts(), QStringList({Catalog::text(c.message)}));
            EXPECT_TRUE(scripted->messages()[0].detail.contains(QStringLiteral("Key violation")));
        } else {
            EXPECT_TRUE(scripted->texts().isEmpty()) << s(scripted->texts().join('|'));
        }
        EXPECT_EQ(count(QString::fromUtf8(c.count)), 1);
        // Both tables are checked in every case, so an edit left open in the one not being tested
        // is noticed too.
        EXPECT_EQ(module->tblUsers->state(), State::Browse);
        EXPECT_EQ(module->tblProfiles->state(), State::Browse);
        // The list's filter hides the superuser. Left on the shared table, it would hide that row
        // from the login as well.
        EXPECT_FALSE(module->tblUsers->isFiltered());
        EXPECT_TRUE(module->tblUsers->filter().isEmpty());
        // The next login finds the superuser.
        EXPECT_TRUE(module->tblUsers->findKey({QStringLiteral("master")}));
        // Each case starts from a newly opened window.
        closeWindow();
    }
}

} // namespace
