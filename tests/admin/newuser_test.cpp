// The new-user and new-profile dialogs, driven with keys on the real
// controls over a pending new row of the data module.
#include "pagesfixture.h"
#include "tests/support/fixedclock.h"

#include "component/login.h"
#include "component/mudapwd.h"
#include "platform/dialogs/qtdialogs.h"

#include <QInputDialog>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::string s(const QString &text) { return text.toStdString(); }

// Runs the dialog alone, without the administration window: the controls edit a pending row of
// tblUsers, and the tests compare what the controls show with what the row holds.
class NewUserTest : public PagesFixture
{
protected:
    // As a member it is in place before SetUp builds the dialog, so the default date and the
    // expected date come from the same clock.
    FixedClock clock; // the dialog's default date comes from the security clock

    void SetUp() override
    {
        PagesFixture::SetUp();
        addProfile(QStringLiteral("Caixa"));
        // The new row must be pending before the dialog is built, because the controls work on the
        // table's current row.
        module->tblUsers->append();
        dialog = std::make_unique<TNewUser>();
        dialog->show();
        dialog->activateWindow();
        // Keyboard focus exists only in an active window; without this wait focused() could return
        // null and the key tests would fail at random.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        scripted->clear();
    }
    // The dialog goes first, so no control is still attached when the row is cancelled. The state
    // is checked because there is something to cancel only while the insert is pending.
    void TearDown() override
    {
        dialog.reset();
        if (module->tblUsers->state() == odb::Table::State::Insert)
            module->tblUsers->cancel();
        PagesFixture::TearDown();
    }
    // Reads the field of the current row, so a test sees what a control has written without the
    // row being posted.
    odb::Field *row(const char *name) { return module->tblUsers->fieldByName(QLatin1String(name)); }
    QWidget *focused() { return QApplication::focusWidget(); }

    std::unique_ptr<TNewUser> dialog;
};

TEST_F(NewUserTest, LayoutCaptionsAndStart)
{
    // Fixed, at least the designed size; wider when its texts need it.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_GE(dialog->width(), 359);
    EXPECT_GE(dialog->height(), 191);
    EXPECT_EQ(s(dialog->windowTitle()), "Novo Usuário");
    EXPECT_EQ(s(dialog->lblUSER_NAME->text()), "Nome do &usuário:");
    // The buddy is what makes the "&u" of the caption work: Alt+U moves the focus to the name
    // field.
    EXPECT_EQ(dialog->lblUSER_NAME->buddy(), dialog->DBEdit1);
    EXPECT_EQ(dialog->lblUSER_PWD->buddy(), dialog->DBEdit3);
    EXPECT_EQ(dialog->lblREAL_NAME->buddy(), dialog->DBEdit2);
    EXPECT_EQ(dialog->DBEdit3->echoMode(), QLineEdit::Password);
    EXPECT_EQ(focused(), dialog->DBEdit1);
    EXPECT_EQ(dialog->DBDateTimePicker1->date(), clock.today());
    // The limit comes from the field, so a name longer than the column cannot be typed.
    EXPECT_EQ(dialog->DBEdit1->maxLength(), row("USER_NAME")->size());
    // The row starts not expiring: the picker starts disabled.
    EXPECT_FALSE(dialog->DBDateTimePicker1->isEnabled());
    // One click has two effects: it enables the picker and writes the flag to the pending row at
    // once.
    dialog->cbxUSER_EXPIRE->click();
    EXPECT_TRUE(dialog->DBDateTimePicker1->isEnabled());
    EXPECT_TRUE(row("USER_EXPIRE")->asBoolean());
}

TEST_F(NewUserTest, TabOrderAndEnterMovesLikeTab)
{
    // The walk starts at DBEdit1, which has the focus when the dialog opens. The date picker is
    // absent from the list because it is disabled until the expiry box is ticked.
    const QList<QWidget *> order = {dialog->DBEdit2, dialog->DBEdit3, dialog->DBLookupComboBox1,
                                    dialog->cbxUSER_EXPIRE, dialog->cbxUSER_ACTIVE, dialog->OKBtn,
                                    dialog->CancelBtn};
    // An empty name would raise a warning and keep the focus, so the first step needs some text
    // here.
    QTest::keyClicks(dialog->DBEdit1, QStringLiteral("joao"));
    for (QWidget *expected : order) {
        QTest::keyClick(focused(), Qt::Key_Return);
        // Stops at the first mismatch, since each later key press starts from whatever has the
        // focus.
        ASSERT_EQ(focused(), expected) << expected->objectName().toStdString();
    }
    // Enter on OK went to Cancel: nothing was confirmed.
    EXPECT_TRUE(dialog->isVisible());
    // Rejected is 0 as well, so it takes the visibility check above to show that Cancel was only
    // focused and not pressed.
    EXPECT_EQ(dialog->result(), 0);
}

// Regression: the expiry date came after "Cancelar" in the focus order.
TEST_F(NewUserTest, ExpiryDateFollowsItsBoxBeforeTheButtons)
{
    QTest::keyClicks(dialog->DBEdit1, QStringLiteral("joao"));
    dialog->cbxUSER_EXPIRE->click();
    ASSERT_TRUE(dialog->DBDateTimePicker1->isEnabled());
    dialog->cbxUSER_EXPIRE->setFocus();
    const QList<QWidget *> order = {dialog->DBDateTimePicker1, dialog->cbxUSER_ACTIVE,
                                    dialog->OKBtn, dialog->CancelBtn};
    for (QWidget *expected : order) {
        // Tab first walks the date's day, month and year, then leaves it.
        QWidget *before = focused();
        // An ordinary control is left after one press, the date only after its sections. The limit
        // of four keeps a stuck focus from looping forever; the assertion below then reports it.
        for (int press = 0; press < 4 && focused() == before; ++press)
            QTest::keyClick(focused(), Qt::Key_Tab);
        ASSERT_EQ(focused(), expected) << expected->objectName().toStdString();
    }
}

TEST_F(NewUserTest, UserNameIsTheDefaultPassword)
{
    QTest::keyClicks(dialog->DBEdit1, QStringLiteral("joao"));
    QTest::keyClick(dialog->DBEdit1, Qt::Key_Tab);
    EXPECT_EQ(s(dialog->DBEdit3->text()), "joao");
    // Another password typed afterwards stays...
    dialog->DBEdit3->setFocus();
    // The field already holds the copied name, so it is emptied first; otherwise the typed text
    // would be mixed with "joao".
    dialog->DBEdit3->clear();
    QTest::keyClicks(dialog->DBEdit3, QStringLiteral("segredo"));
    QTest::keyClick(dialog->DBEdit3, Qt::Key_Tab);
    EXPECT_EQ(s(row("USER_PWD")->asString()), "segredo");
    // ...until the name field is left again.
    dialog->DBEdit1->setFocus();
    // Leaving the name field copies the name again even though it did not change, so "segredo" is
    // overwritten by "joao".
    QTest::keyClick(dialog->DBEdit1, Qt::Key_Tab);
    EXPECT_EQ(s(row("USER_PWD")->asString()), "joao");
    EXPECT_TRUE(scripted->texts().isEmpty());
}

TEST_F(NewUserTest, EnteringAnEmptyPasswordFieldFillsIt)
{
    dialog->DBEdit1->setText(QStringLiteral("ana"));
    dialog->DBEdit3->clear();
    // Calls the enter handler directly, so the result does not depend on the focus. The name field
    // was never left here, which leaves this handler as the one that fills the password.
    dialog->DBEdit3Enter();
    EXPECT_EQ(s(dialog->DBEdit3->text()), "ana");
}

TEST_F(NewUserTest, EmptyNameWarnsUnlessLeavingForCancel)
{
    // The warning appears once and the focus ends on the name field again, so the user cannot tab
    // past an empty name.
    QTest::keyClick(dialog->DBEdit1, Qt::Key_Tab);
    ASSERT_EQ(scripted->texts(), QStringList({Catalog::text(40003)}));
    EXPECT_EQ(scripted->messages()[0].kind, MessageKind::Warning);
    EXPECT_EQ(focused(), dialog->DBEdit1);

    scripted->clear();
    // A real mouse click can take the focus off the empty name before the button acts, which is
    // the case where the warning has to stay away. Calling click() on the button would not move
    // the focus.
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(scripted->texts().isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
}

// Regression: a name cleared after the field was left passed OK, since the
// name's check ran only when the focus left the field.
TEST_F(NewUserTest, OkRefusesANameClearedAfterLeavingTheField)
{
    dialog->DBEdit1->setText(QStringLiteral("ana"));
    QTest::keyClick(dialog->DBEdit1, Qt::Key_Tab);
    ASSERT_EQ(focused(), dialog->DBEdit2);
    dialog->DBEdit1->clear(); // cleared without taking the focus back
    // click() does not move the focus, so the name's exit check does not run and the refusal has
    // to come from the check made by OK itself.
    dialog->OKBtn->click();
    EXPECT_EQ(scripted->texts(), QStringList({Catalog::text(40003)}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(focused(), dialog->DBEdit1);
}

TEST_F(NewUserTest, PasswordCheckAtOk)
{
    struct Case { const char *password; bool passes; };
    // A password of blanks counts as missing, but one that passes is stored untrimmed: " a b "
    // keeps its outer spaces. The passing case comes last because accepting closes the dialog.
    for (const Case &c : {Case{"", false}, Case{"   ", false}, Case{" a b ", true}}) {
        scripted->clear();
        // Set again in each round so that OK gets past the name check and reaches the password
        // check.
        dialog->DBEdit1->setText(QStringLiteral("ana"));
        dialog->DBEdit3->setText(QString::fromUtf8(c.password));
        dialog->OKBtn->click();
        if (c.passes) {
            EXPECT_TRUE(scripted->texts().isEmpty());
            EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
            EXPECT_EQ(s(row("USER_PWD")->asString()), " a b ");
        } else {
            EXPECT_EQ(scripted->texts(), QStringList({QStringLiteral("Missing password")})) << c.password;
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(s(dialog->DBEdit1->text()), "ana");
        }
    }
}

TEST_F(NewUserTest, OkWritesThePickerDateEvenWithoutExpiry)
{
    dialog->DBEdit1->setText(QStringLiteral("ana"));
    dialog->DBEdit3->setText(QStringLiteral("x"));
    dialog->OKBtn->click();
    EXPECT_FALSE(row("USER_EXPIRE")->asBoolean());
    // The picker was never touched, so this is its default date. A date in this column therefore
    // does not mean that the user expires; USER_EXPIRE tells that.
    EXPECT_EQ(row("EXPIRATION_DATE")->asDate(), clock.today());
}

TEST_F(NewUserTest, PasswordWithoutAStoredFormIsRefusedInTheDialog)
{
    dialog->DBEdit1->setText(QStringLiteral("ana"));
    dialog->DBEdit3->setText(QString::fromUtf8("senha\xe2\x82\xac\xe4\xb8\xad"));  // a CJK character
    dialog->OKBtn->click();
    // The password is not blank, so this refusal is a different one from the missing password.
    // Just the number of messages is checked, not the wording.
    EXPECT_EQ(scripted->texts().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

// Regression: the new-user password box and the input box of "Mudar Senha"
// masked with the platform's dot, the login and password-change dialogs
// with "*". Every password box of the package masks alike.
TEST_F(NewUserTest, EveryPasswordBoxMasksWithTheSameCharacter)
{
    // Asks the style for the character it would use for this very edit, so a style set on the
    // widget or its dialog is taken into account.
    auto mask = [](QLineEdit *edit) {
        return QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    };
    // Neither dialog is shown; their edits are only asked for the mask character.
    TLogin login;
    TMudaPwd change;
    QString inputBoxMask;
    // The input box is a real modal dialog: read it from inside its loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no input box";
            return;
        }
        auto *edit = box->findChild<QLineEdit *>();
        // An input box that does not mask leaves the string empty and fails its case below,
        // instead of passing on a character that would not be used.
        inputBoxMask = edit->echoMode() == QLineEdit::Password ? QString(mask(edit)) : QString();
        box->reject();
    });
    QString value;
    // Blocks until the box closes, so the callback had to be scheduled beforehand; its reject()
    // lets this call return.
    QtDialogs().inputBox(Catalog::text(40101), Catalog::text(40095), value, true);

    const struct {
        const char *name;
        QString mask;
    } cases[] = {
        {"new user", mask(dialog->DBEdit3)},
        {"login", mask(login.Senha)},
        {"old password", mask(change.SenhaAntiga)},
        {"new password", mask(change.Password1)},
        {"password again", mask(change.Password2)},
        {"Mudar Senha input box", inputBoxMask},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mask, QStringLiteral("*"));
    }
    // The style names a mask character even for an edit that shows plain text, so the echo mode
    // needs its own check.
    EXPECT_EQ(dialog->DBEdit3->echoMode(), QLineEdit::Password);
}

TEST_F(NewUserTest, EscapeCancels)
{
    dialog->DBEdit1->setText(QStringLiteral("ana"));
    // The line edit has no use for Escape and passes it up to the dialog, which rejects itself.
    QTest::keyClick(dialog->DBEdit2, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
}

// Follows the same scheme as NewUserTest, with the pending row in tblProfiles.
class NewProfileTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        module->tblProfiles->append();
        dialog = std::make_unique<TNewProfile>();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        scripted->clear();
    }
    // As with the user dialog, the controls are gone before the pending row is cancelled.
    void TearDown() override
    {
        dialog.reset();
        if (module->tblProfiles->state() == odb::Table::State::Insert)
            module->tblProfiles->cancel();
        PagesFixture::TearDown();
    }
    odb::Field *row(const char *name) { return module->tblProfiles->fieldByName(QLatin1String(name)); }

    std::unique_ptr<TNewProfile> dialog;
};

TEST_F(NewProfileTest, LayoutCaptionsAndStart)
{
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_GE(dialog->width(), 306);
    EXPECT_GE(dialog->height(), 195);
    EXPECT_EQ(s(dialog->windowTitle()), "Novo Perfil");
    EXPECT_EQ(s(dialog->rgpHIDE_DISABLE_MENU->title()), "Item não autorizado");
    EXPECT_EQ(dialog->rgpHIDE_DISABLE_MENU->items(),
              QStringList({Catalog::text(40119), Catalog::text(40120)}));
    // No button is selected at the start because the new row holds 0, while the two items stand
    // for 1 and 2.
    EXPECT_EQ(dialog->rgpHIDE_DISABLE_MENU->itemIndex(), -1);
    EXPECT_EQ(QApplication::focusWidget(), dialog->DBEdit5);
    EXPECT_TRUE(dialog->cbxMUST_CHANGE_PWD->isChecked());
    EXPECT_TRUE(dialog->DBEdit6->isEnabled());
    // The box decides whether the interval can be edited: it starts ticked with the edit enabled,
    // and clearing it disables the edit.
    dialog->cbxMUST_CHANGE_PWD->click();
    EXPECT_FALSE(dialog->DBEdit6->isEnabled());
}

// Regression: the interval's edit showed 7, not the two digits of its
// format "00"; longer stored values are shown whole.
TEST_F(NewProfileTest, IntervalIsShownWithTheDigitsOfItsEditFormat)
{
    const struct {
        int stored;
        const char *shown;
    } cases[] = {{7, "07"}, {0, "00"}, {30, "30"}, {120, "120"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Setting the field refreshes the edit at once. The padding is for display only, so 7 is
        // shown as "07" and still reads back as 7.
        row("INTERVAL_CHANGE_PWD")->setAsInteger(c.stored);
        EXPECT_EQ(s(dialog->DBEdit6->text()), c.shown);
        EXPECT_EQ(row("INTERVAL_CHANGE_PWD")->asInteger(), c.stored);
    }
    // Typing still stores the number typed.
    dialog->DBEdit6->clear();
    QTest::keyClicks(dialog->DBEdit6, QStringLiteral("5"));
    // The row has the value while the focus is still in the edit; no Tab is needed to store it.
    EXPECT_EQ(row("INTERVAL_CHANGE_PWD")->asInteger(), 5);
}

TEST_F(NewProfileTest, DescriptionCheckAtOk)
{
    dialog->OKBtn->click();
    EXPECT_EQ(scripted->texts(), QStringList({QString::fromUtf8("Falta descrição")}));
    EXPECT_TRUE(dialog->isVisible());
    // A single blank is enough for a description, unlike the password of a new user, where blanks
    // count as missing.
    dialog->DBEdit5->setText(QStringLiteral(" "));
    dialog->OKBtn->click();
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
}

TEST_F(NewProfileTest, EnterNeverPressesOkAndItemsStoreOneAndTwo)
{
    dialog->DBEdit5->setText(QStringLiteral("Caixa"));
    dialog->OKBtn->setFocus();
    QTest::keyClick(dialog->OKBtn, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->CancelBtn);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(row("HIDE_DISABLE_MENU")->asInteger(), 0);
    // The stored value is the button's index plus one, so button 1 writes 2 and button 0 writes 1.
    // That leaves 0 to mean that nothing was chosen.
    dialog->rgpHIDE_DISABLE_MENU->button(1)->click();
    EXPECT_EQ(row("HIDE_DISABLE_MENU")->asInteger(), 2);
    dialog->rgpHIDE_DISABLE_MENU->button(0)->click();
    EXPECT_EQ(row("HIDE_DISABLE_MENU")->asInteger(), 1);
}

} // namespace
