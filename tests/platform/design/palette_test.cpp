/*
 * Checks how component classes are registered on the pages of the shared palette and found again.
 * Tests build entries with componentClass, hand them to RegisterComponents under a page name, and
 * query the TPalette instance by page or class name. Because that instance is shared by the whole
 * process, the fixture empties it around each test.
 */
#include "platform/design/palette.h"
#include "platform/exception.h"
#include "testcomponents.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Pairs T's meta object with a function that makes a T for the given owner. T needs a constructor
// that accepts a QWidget pointer as parent. The lambda returns QObject * so that entries for
// different classes have the same form.
template <typename T>
TComponentClass componentClass()
{
    return {&T::staticMetaObject, [](QWidget *owner) -> QObject * { return new T(owner); }};
}

class PaletteTest : public ::testing::Test
{
protected:
    // Clearing beforehand as well drops whatever was registered before the test began.
    void SetUp() override { TPalette::instance().Clear(); }
    void TearDown() override { TPalette::instance().Clear(); }
    TPalette &palette() { return TPalette::instance(); }
};

TEST_F(PaletteTest, PagesKeepTheirOrderAndClassesTheirPage)
{
    RegisterComponents(QStringLiteral("Tools"), {componentClass<TGadget>()});
    RegisterComponents(QStringLiteral("Extra"), {componentClass<TWidgetLike>()});
    RegisterComponents(QStringLiteral("Tools"), {componentClass<TBigGadget>()});

    // Tools was registered first and again last, yet appears once, in first place, holding both
    // its classes in order.
    EXPECT_EQ(palette().Pages(), (QStringList{"Tools", "Extra"}));
    const QList<TComponentClass> tools = palette().Classes(QStringLiteral("Tools"));
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].ClassName(), QLatin1String("TGadget"));
    EXPECT_EQ(tools[1].ClassName(), QLatin1String("TBigGadget"));
    EXPECT_EQ(palette().PageOf(QStringLiteral("TWidgetLike")), QLatin1String("Extra"));
    EXPECT_TRUE(palette().Classes(QStringLiteral("Nowhere")).isEmpty());
    // Class names are matched with their case, and a miss gives an entry whose metaObject is null.
    EXPECT_EQ(palette().FindClass(QStringLiteral("tgadget")).metaObject, nullptr);
    EXPECT_EQ(palette().PageOf(QStringLiteral("TNothing")), QString());
}

TEST_F(PaletteTest, TheFactoryCreatesAComponentOwnedByTheForm)
{
    RegisterComponents(QStringLiteral("Tools"), {componentClass<TGadget>()});
    QMainWindow form;
    QObject *made = palette().FindClass(QStringLiteral("TGadget")).create(&form);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), &form);
    EXPECT_NE(qobject_cast<TGadget *>(made), nullptr);
}

TEST_F(PaletteTest, AClassRegisteredTwiceOrIncompleteIsRefusedWhole)
{
    RegisterComponents(QStringLiteral("Tools"), {componentClass<TGadget>()});
    // The second call names a new class and a taken one: neither is added.
    EXPECT_THROW(RegisterComponents(QStringLiteral("Extra"),
                                    {componentClass<TWidgetLike>(), componentClass<TGadget>()}),
                 Exception);
    EXPECT_THROW(RegisterComponents(QStringLiteral("Extra"), {TComponentClass{}}), Exception);
    // The refused calls must not leave an empty Extra page behind either.
    EXPECT_EQ(palette().Pages(), QStringList{"Tools"});
    EXPECT_EQ(palette().FindClass(QStringLiteral("TWidgetLike")).metaObject, nullptr);
}

TEST_F(PaletteTest, AClassWithoutPictureHasANullImage)
{
    EXPECT_TRUE(TPalette::Image(QStringLiteral("TGadget")).isNull());
}

} // namespace
