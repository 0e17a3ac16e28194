// The editor of TOstrel's account-security counts, as the palette
// registration binds it.
#include "component/ostrel.h"
#include "design/countproperty.h"
#include "design/register.h"
#include "platform/design/propertyeditorregistry.h"
#include "platform/exception.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

class CountPropertyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is one object for the whole process, so it is emptied before Register()
        // fills it and again in TearDown, and no binding passes from one test to the next.
        TPropertyEditorRegistry::instance().Clear();
        Register();
        component = new TOstrel(&form, TOstrel::Mode::Design);
    }
    void TearDown() override { TPropertyEditorRegistry::instance().Clear(); }

    QMainWindow form;
    TOstrel *component = nullptr;
};

TEST_F(CountPropertyTest, EveryCountGetsTheEditorAndWritesThroughTheSetter)
{
    for (const char *name : {"LockoutThreshold", "LockoutWindowMinutes", "LockoutMinutes",
                             "AuditRetentionDays", "ExpiryWarningDays", "IdleLockMinutes"}) {
        SCOPED_TRACE(name);
        auto editor = TPropertyEditorRegistry::instance().Create(component, name);
        ASSERT_NE(dynamic_cast<TCountProperty *>(editor.get()), nullptr);
        // The blanks are dropped on the way in: " 12 " is stored as the number 12 and reads back
        // as "12".
        editor->SetValue(QStringLiteral(" 12 "));
        EXPECT_EQ(editor->GetValue(), QStringLiteral("12"));
        EXPECT_EQ(component->property(name).toInt(), 12);
    }
    auto remember = TPropertyEditorRegistry::instance().Create(component, "RememberUserName");
    ASSERT_NE(remember, nullptr);
    EXPECT_EQ(remember->GetValue(), QStringLiteral("True"));
}

TEST_F(CountPropertyTest, AnythingButAWholeNumberFromZeroIsRefusedAndChangesNothing)
{
    auto editor = TPropertyEditorRegistry::instance().Create(component, "LockoutThreshold");
    ASSERT_NE(editor, nullptr);
    // A negative number, letters, no text at all, a fraction, and a number too large for a 32-bit
    // int, which ends at 2147483647.
    for (const char *text : {"-1", "abc", "", "3.5", "99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(editor->SetValue(QLatin1String(text)), Exception);
        // The threshold of a new component is 5 and no refused text may move it, so the same value
        // holds on each pass.
        EXPECT_EQ(component->LockoutThreshold(), 5);
    }
    editor->SetValue(QStringLiteral("0"));
    EXPECT_EQ(component->LockoutThreshold(), 0);
}

} // namespace
