/*
 * Checks how fields format, convert, cut and refuse values. Each test starts with the profiles
 * table open on a new row that is still being inserted, so most checks set a field and read it
 * back without posting. The tests about stored values and table states post, close and reopen the
 * tables themselves.
 */
#include "enginefixture.h"

#include <limits>

using namespace odb;
using enginetest::EngineTest;

class FieldTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because it creates the store and the table opened below.
        EngineTest::SetUp();
        profiles = table("profiles.DB");
        profiles->open();
        profiles->append();
        // The key is filled in so that a test can post the row straight away.
        profiles->fieldByName("PROF_DESCRIPTION")->setAsString("p");
    }
    std::unique_ptr<Table> profiles;
};

// The zeros give the least number of digits, not a fixed width: 7 becomes 07, while 120 outgrows
// the two places and is shown whole. The sign stands outside the padding, so -5 gives -05. A null
// value shows nothing at all, not even the words around the number, which sets it apart from 0.
TEST_F(FieldTest, NumericDisplayFormatPutsDigitsInPlaceOfTheZeros)
{
    Field *interval = profiles->fieldByName("INTERVAL_CHANGE_PWD");
    interval->setDisplayFormat("a cada 00 dias");
    struct Case {
        QVariant value;
        const char *shown;
    };
    const Case cases[] = {
        {7, "a cada 07 dias"}, {30, "a cada 30 dias"}, {120, "a cada 120 dias"},
        {0, "a cada 00 dias"}, {-5, "a cada -05 dias"}, {QVariant(), ""},
    };
    for (const Case &c : cases) {
        interval->setValue(c.value);
        EXPECT_EQ(interval->displayText(), QString::fromUtf8(c.shown)) << c.shown;
    }
    // With # in the tens place there is no padding, so 5 stays 5. The empty format further down
    // gives the plain number too.
    interval->setDisplayFormat("#0");
    interval->setValue(5);
    EXPECT_EQ(interval->displayText(), "5");
    interval->setDisplayFormat(QString());
    interval->setValue(5);
    EXPECT_EQ(interval->displayText(), "5");
}

TEST_F(FieldTest, ValuesConvertToTheFieldType)
{
    Field *must = profiles->fieldByName("MUST_CHANGE_PWD");
    Field *hide = profiles->fieldByName("HIDE_DISABLE_MENU");
    Field *name = profiles->fieldByName("PROF_DESCRIPTION");
    must->setAsBoolean(true);
    EXPECT_EQ(must->asString(), "True");
    EXPECT_EQ(must->displayText(), "True");
    EXPECT_EQ(must->asInteger(), 1);
    // Text is converted to the field's own type. The result is a stored false, which must not be
    // confused with null.
    must->setValue("False");
    EXPECT_FALSE(must->asBoolean());
    EXPECT_FALSE(must->isNull());
    hide->setValue("2");
    EXPECT_EQ(hide->asInteger(), 2);
    EXPECT_EQ(hide->asString(), "2");
    // 40000 is above 32767, the greatest signed 16-bit value. The next line fails for another
    // reason, as its text is no number.
    EXPECT_THROW(hide->setValue(40000), EDBEngineError); // a small integer
    EXPECT_THROW(hide->setValue("abc"), EDBEngineError);
    EXPECT_EQ(hide->asInteger(), 2); // a refused value changes nothing
    // An empty text is not kept as a value of its own: the field becomes null.
    name->setAsString(QString());
    EXPECT_TRUE(name->isNull());
    EXPECT_EQ(name->size(), 30);
    EXPECT_EQ(hide->dataType(), FieldType::SmallInt);

    auto users = table("users.DB");
    users->open();
    users->append();
    Field *date = users->fieldByName("LAST_PWD_CHANGE");
    date->setAsDate(QDate(2024, 2, 29));
    EXPECT_EQ(date->asString(), "29/02/2024");
    EXPECT_EQ(date->displayText(), "29/02/2024");
    // Text is read day first, in the form asString gives, so this is 1 March and not 3 January.
    date->setValue("01/03/2024");
    EXPECT_EQ(date->asDate(), QDate(2024, 3, 1));
    users->fieldByName("USER_NAME")->setAsString("ann");
    users->post();
    // Closing and reopening makes the date come back from the store. There is only one users row,
    // so it is the current one after opening.
    users->close();
    users->open();
    EXPECT_EQ(users->fieldByName("LAST_PWD_CHANGE")->asDate(), QDate(2024, 3, 1));
}

TEST_F(FieldTest, WritingAFieldOfABrowsingTableStartsAnEdit)
{
    // Ends the insert begun in SetUp. The write that follows then moves the table from Browse to
    // Edit without an explicit call.
    profiles->post();
    EXPECT_EQ(profiles->state(), Table::State::Browse);
    profiles->fieldByName("PROF_ID")->setAsInteger(3);
    EXPECT_EQ(profiles->state(), Table::State::Edit);
    EXPECT_TRUE(profiles->isModified());
    profiles->post();
    profiles->close();
    // The field can still be fetched from a closed table, but only reading is allowed: a write
    // throws.
    EXPECT_THROW(profiles->fieldByName("PROF_ID")->setAsInteger(4), EDBEngineError);
    EXPECT_TRUE(profiles->fieldByName("PROF_ID")->isNull()); // closed: reads empty
}

// The cut may fall before the limit so as not to split what a reader sees as one character. 28
// letters and a two-unit emoji make exactly 30 and are kept; 29 letters and the emoji make 31, so
// the emoji goes and 29 units are stored.
TEST_F(FieldTest, TextLongerThanTheFieldIsCutOnACharacterBoundary)
{
    // PROF_DESCRIPTION holds 30 UTF-16 units.
    const QString a28(28, QChar('a'));
    const QString a29(29, QChar('a'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");         // one character, two units
    // Five units in all. After 28 letters the first person alone would fit, yet the joined
    // sequence counts as one character and is dropped whole.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"); // man ZWJ woman
    const QString eAcute = QStringLiteral("e\u0301");                     // e and a combining accent
    struct Case {
        const char *name;
        QString value;
        QString stored;
    };
    const Case cases[] = {
        {"emoji ending exactly at the limit is kept", a28 + emoji, a28 + emoji},
        {"emoji across the limit goes whole", a29 + emoji, a29},
        {"accent across the limit takes its letter", a29 + eAcute, a29},
        {"emoji sequence across the limit goes whole", a28 + family, a28},
        {"plain text is cut at the limit", a29 + "bc", a29 + "b"},
        {"a value that fits keeps U+0000", QString(QChar(0)) + "x" + QChar(0), QString(QChar(0)) + "x" + QChar(0)},
    };
    Field *name = profiles->fieldByName("PROF_DESCRIPTION");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        name->setAsString(c.value);
        EXPECT_EQ(name->asString(), c.stored);
    }
}

// Out-of-range numbers must be refused whether they come as a double or as text, and so must
// infinity and NaN. None may be wrapped or clamped into the field.
TEST_F(FieldTest, NumbersBeyondTheFieldsRangeAreRefusedWithAnEngineError)
{
    struct Case {
        const char *field;
        QVariant value;
    };
    const Case cases[] = {
        {"PROF_ID", 1e20},
        {"PROF_ID", -1e20},
        {"PROF_ID", QStringLiteral("100000000000000000000")},
        {"PROF_ID", QStringLiteral("1e20")},
        {"PROF_ID", 2147483648.0},
        {"PROF_ID", std::numeric_limits<double>::infinity()},
        {"PROF_ID", std::numeric_limits<double>::quiet_NaN()},
        {"HIDE_DISABLE_MENU", 40000.5},
        {"HIDE_DISABLE_MENU", QStringLiteral("-1e9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.toString().toStdString());
        Field *field = profiles->fieldByName(c.field);
        // A known value, so that the check after the catch can show that the refused write left
        // the field alone.
        field->setAsInteger(7);
        try {
            field->setValue(c.value);
            // Reached only when setValue did not throw. It records the failure without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "accepted, stored " << field->asInteger();
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.errorCode(), InvalidRequest);
        }
        EXPECT_EQ(field->asInteger(), 7);
    }
    // The largest values that fit still do.
    profiles->fieldByName("PROF_ID")->setValue(2147483647.0);
    // The limits themselves are allowed: 2147483648.0 is refused above, and one less is taken
    // here, also from a double.
    EXPECT_EQ(profiles->fieldByName("PROF_ID")->asInteger(), 2147483647);
    profiles->fieldByName("HIDE_DISABLE_MENU")->setValue(QStringLiteral("-32768"));
    EXPECT_EQ(profiles->fieldByName("HIDE_DISABLE_MENU")->asInteger(), -32768);
}
