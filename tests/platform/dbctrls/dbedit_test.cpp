// Edit, check box, lookup combo, radio group and date picker: editing
// starts with the first change in a bound control, the controls follow the
// record, and a disabled control changes nothing.
#include "platform/dbctrls/dbcheckbox.h"
#include "platform/dbctrls/dbdateedit.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dblookupcombobox.h"
#include "platform/dbctrls/dbradiogroup.h"

#include "platform/db/dateformat.h"
#include "tests/support/modulefixture.h"

#include <QCalendarWidget>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = odb::Table::State;

// Both profiles and both users exist before each test, and the users table rests on ana, so a
// newly bound control shows ana's values first. Tests that need another record move there
// themselves.
class DBEditTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        addProfile(QStringLiteral("Caixa"));
        // The 2 is stored as this profile's HIDE_DISABLE_MENU, while Caixa has 0 there; the radio
        // group test relies on the difference.
        addProfile(QStringLiteral("Gerente"), 2);
        addUser(QStringLiteral("ana"));
        addUser(QStringLiteral("bia"));
        // Adding a user leaves the table on the new row, so it has to be brought back from bia.
        goToUser(QStringLiteral("ana"));
    }
    // Reads whichever user is current at the time of the call: after a move the same name gives
    // the other record's value.
    odb::Field *user(const char *name) { return module->tblUsers->fieldByName(QLatin1String(name)); }
    // A template, so it serves every control that has these two setters, without needing a common
    // base class.
    template <typename C>
    void bind(C &control, odb::DataSource *source, const char *field)
    {
        control.setDataSource(source);
        control.setDataField(QLatin1String(field));
    }
};

TEST_F(DBEditTest, ShowsTheFieldAndFollowsMoves)
{
    DBEdit edit;
    bind(edit, module->dsUsers, "USER_NAME");
    EXPECT_EQ(edit.text(), QStringLiteral("ana"));
    goToUser(QStringLiteral("bia"));
    EXPECT_EQ(edit.text(), QStringLiteral("bia"));
    EXPECT_EQ(edit.maxLength(), user("USER_NAME")->size());
}

TEST_F(DBEditTest, FirstChangeStartsEditingAndWritesTheField)
{
    DBEdit edit;
    bind(edit, module->dsUsers, "REAL_NAME");
    // Binding alone must leave the table browsing; otherwise the Edit state checked below would
    // prove nothing about the text change.
    ASSERT_EQ(module->tblUsers->state(), State::Browse);
    edit.setText(QStringLiteral("Ana Maria"));
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
    // The field has the new text while the edit is still pending; only the post below brings it to
    // the database.
    EXPECT_EQ(user("REAL_NAME")->asString(), QStringLiteral("Ana Maria"));
    EXPECT_EQ(edit.text(), QStringLiteral("Ana Maria"));
    module->tblUsers->post();
    // Asks the database by SQL, since the table's own field would show the text even if nothing
    // had been stored.
    EXPECT_EQ(scalar(QStringLiteral("Select REAL_NAME From Users Where USER_NAME='ana'")).toString(),
              QStringLiteral("Ana Maria"));
}

TEST_F(DBEditTest, DisabledOrReadOnlyControlsCannotEdit)
{
    DBEdit edit;
    bind(edit, module->dsUsers, "REAL_NAME");
    edit.setEnabled(false);
    edit.setText(QStringLiteral("x"));
    EXPECT_EQ(module->tblUsers->state(), State::Browse);
    // The refused text does not stay on display: the edit goes back to the field's value.
    EXPECT_EQ(edit.text(), QStringLiteral("ana"));
    // Enabled again first, so that read-only is the only thing left that can refuse the next text.
    edit.setEnabled(true);
    edit.setReadOnly(true);
    edit.setText(QStringLiteral("y"));
    EXPECT_EQ(module->tblUsers->state(), State::Browse);

    DBCheckBox box;
    bind(box, module->dsUsers, "USER_ACTIVE");
    // Taken from the box, so the test works with either starting value and the call below always
    // asks for a real change.
    const bool before = box.isChecked();
    box.setEnabled(false);
    box.setChecked(!before);
    EXPECT_EQ(module->tblUsers->state(), State::Browse);
    EXPECT_EQ(box.isChecked(), before);
}

TEST_F(DBEditTest, CheckBoxWritesBeforeClickHandlers)
{
    DBCheckBox box;
    bind(box, module->dsUsers, "USER_EXPIRE");
    EXPECT_FALSE(box.isChecked());
    bool seen = false;
    // The handler reads the field during the click, so seen turns true only if the box has already
    // written its new state by then.
    QObject::connect(&box, &QCheckBox::clicked, [&] { seen = user("USER_EXPIRE")->asBoolean(); });
    box.click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
}

TEST_F(DBEditTest, NumberEditTakesDigitsOfItsEditFormat)
{
    goToProfile(QStringLiteral("Caixa"));
    DBEdit edit;
    bind(edit, module->dsProfiles, "INTERVAL_CHANGE_PWD");
    EXPECT_EQ(edit.maxLength(), 2);
    edit.setText(QStringLiteral("30"));
    EXPECT_EQ(module->tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->asInteger(), 30);
    // Clearing the text stores null, not the number 0.
    edit.setText(QString());
    EXPECT_TRUE(module->tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))->isNull());
}

TEST_F(DBEditTest, LookupListsProfilesAndWritesTheKey)
{
    DBLookupComboBox combo;
    // The combo is bound to the lookup field PROFILE, but a choice is written to the key field
    // PROFILE_ID, which is checked further down.
    bind(combo, module->dsUsers, "PROFILE");
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Caixa"));
    EXPECT_EQ(combo.currentIndex(), -1);  // profile 0: none
    ASSERT_TRUE(combo.selectText(QStringLiteral("Gerente")));
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
    // Moves the profiles table only to read Gerente's key for the comparison; the edit of the user
    // stays pending until the post.
    goToProfile(QStringLiteral("Gerente"));
    EXPECT_EQ(user("PROFILE_ID")->asInteger(),
              module->tblProfiles->fieldByName(QStringLiteral("PROF_ID"))->asInteger());
    module->tblUsers->post();
    goToUser(QStringLiteral("bia"));
    // bia has no profile, so the combo must drop the choice made for ana.
    EXPECT_EQ(combo.currentIndex(), -1);
    goToUser(QStringLiteral("ana"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Gerente"));
}

TEST_F(DBEditTest, RadioGroupMapsItemsToStoredValues)
{
    DBRadioGroup group;
    bind(group, module->dsProfiles, "HIDE_DISABLE_MENU");
    // Values and items pair by position: a stored 2 matches the second value and so selects index
    // 1, and choosing index 0 writes 1.
    group.setValues({QStringLiteral("1"), QStringLiteral("2")});
    group.setItems({QStringLiteral("a"), QStringLiteral("b")});
    goToProfile(QStringLiteral("Gerente"));
    EXPECT_EQ(group.itemIndex(), 1);
    goToProfile(QStringLiteral("Caixa"));
    EXPECT_EQ(group.itemIndex(), -1);  // 0 stores no item
    // New captions leave the values in place, which is why the first button still writes 1 below.
    group.setItems({QStringLiteral("Invisível"), QStringLiteral("Desabilitado")});
    EXPECT_EQ(group.items().size(), 2);
    group.button(0)->click();
    EXPECT_EQ(module->tblProfiles->state(), State::Edit);
    EXPECT_EQ(module->tblProfiles->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->asInteger(), 1);
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
}

TEST_F(DBEditTest, DatePickerKeepsEachRecordsOwnDate)
{
    DBDateEdit picker;
    bind(picker, module->dsUsers, "EXPIRATION_DATE");
    EXPECT_TRUE(picker.calendarPopup());
    EXPECT_FALSE(picker.value().isValid());  // empty field: blank
    picker.setDate(QDate(2030, 5, 6));
    EXPECT_EQ(module->tblUsers->state(), State::Edit);
    module->tblUsers->next();  // posts ana's date
    EXPECT_EQ(user("USER_NAME")->asString(), QStringLiteral("bia"));
    EXPECT_FALSE(picker.value().isValid());
    EXPECT_EQ(scalar(QStringLiteral("Select EXPIRATION_DATE From Users Where USER_NAME='ana'")).toDate(),
              QDate(2030, 5, 6));
    // The blank picker must not carry ana's date over into bia's row.
    EXPECT_TRUE(scalar(QStringLiteral("Select EXPIRATION_DATE From Users Where USER_NAME='bia'")).isNull());
}

} // namespace

namespace {

// A value longer than its box shows its first letters, not its last.
TEST_F(DBEditTest, ALongValueShowsItsStart)
{
    goToUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    user("REAL_NAME")->setAsString(QStringLiteral("Maria Aparecida dos Santos Albuquerque"));
    module->tblUsers->post();
    DBEdit edit;
    // Far narrower than the name, so the cursor position decides which part of it is visible.
    edit.resize(60, edit.sizeHint().height());
    bind(edit, module->dsUsers, "REAL_NAME");
    // QLineEdit puts the cursor at the end when text is set and scrolls to it, so position 0 is
    // what keeps the first letters in view.
    EXPECT_EQ(edit.cursorPosition(), 0);
    // Leaves and returns, to cover text loaded by a move as well as by binding.
    goToUser(QStringLiteral("bia"));
    goToUser(QStringLiteral("ana"));
    EXPECT_EQ(edit.cursorPosition(), 0);
}

// Edits, pickers and grids show dates in the one format the process sets,
// and an edit reads typed dates in it; the stored date does not change.
TEST_F(DBEditTest, DatesShowAndAreTypedInTheOneDateFormat)
{
    goToUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    user("EXPIRATION_DATE")->setAsDate(QDate(2027, 3, 4));
    module->tblUsers->post();
    // Day and month are both below 13, so a swapped reading would still be a valid date but a
    // wrong one: 05/03/2027 must give 5 March, not 3 May.
    const struct {
        const char *format;
        const char *shown;
        const char *typed;
        QDate read;
    } cases[] = {
        {"dd/MM/yyyy", "04/03/2027", "05/03/2027", QDate(2027, 3, 5)},
        {"yyyy-MM-dd", "2027-03-04", "2027-03-06", QDate(2027, 3, 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        odb::setDateFormat(QLatin1String(c.format));
        // Created after the format is set and destroyed with each pass, so no control from one
        // format lives on into the next.
        DBEdit edit;
        bind(edit, module->dsUsers, "EXPIRATION_DATE");
        DBDateEdit picker;
        bind(picker, module->dsUsers, "EXPIRATION_DATE");
        EXPECT_EQ(edit.text(), QLatin1String(c.shown));
        EXPECT_EQ(picker.text(), QLatin1String(c.shown));
        EXPECT_EQ(user("EXPIRATION_DATE")->displayText(), QLatin1String(c.shown));
        edit.setText(QLatin1String(c.typed));
        EXPECT_EQ(user("EXPIRATION_DATE")->asDate(), c.read);
        // Drops the typed date. Without this the second pass would find 5 March instead of the
        // stored 4 March.
        module->tblUsers->cancel();
    }
    // The format is shared by the whole process, so it is put back for the tests that follow.
    odb::setDateFormat(QString());
    EXPECT_EQ(odb::dateFormat(), QStringLiteral("dd/MM/yyyy"));
}

// A picker with no date opens its calendar at today, not at the lowest
// date it holds for "no date".
TEST_F(DBEditTest, BlankPickerOpensItsCalendarAtToday)
{
    goToUser(QStringLiteral("bia"));
    DBDateEdit picker;
    bind(picker, module->dsUsers, "EXPIRATION_DATE");
    ASSERT_FALSE(picker.value().isValid());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // A press on the drop-down arrow opens the calendar.
    QTest::mouseClick(&picker, Qt::LeftButton, {},
                      QPoint(picker.width() - 6, picker.height() / 2));
    QCalendarWidget *calendar = picker.calendarWidget();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    // Opening the calendar at today only positions it; the picker still has no date.
    EXPECT_FALSE(picker.value().isValid());
    // The open calendar sits in a popup window of its own, which is closed here; the check keeps
    // the picker itself from being hidden.
    if (calendar->window() != &picker)
        calendar->window()->hide();
}

} // namespace
