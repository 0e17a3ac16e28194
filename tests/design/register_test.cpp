/*
 * Checks what Register() leaves behind in the two registries of the process: the component class
 * on its palette page, with its picture, and the editors bound to its properties. Every test
 * starts from emptied registries and a single call of Register(). Components are then created
 * through the palette entry, as a designer creates them, and editors are requested by property
 * name or by meta-property. The order of the published properties and the pixels of the palette
 * picture are checked as well.
 */
#include "component/ostrel.h"
#include "design/dirproperty.h"
#include "design/register.h"
#include "platform/design/boolproperty.h"
#include "platform/design/componentproperty.h"
#include "platform/design/palette.h"
#include "platform/design/propertyeditorregistry.h"
#include "platform/design/stringproperty.h"

#include <QImage>
#include <QMainWindow>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// A class derived from TOstrel: it shares the editors of its base but is a
// class of its own for the connection-name count.
class TMyOstrel : public TOstrel
{
    Q_OBJECT
public:
    // Design mode is passed here because the tests create this class with new and not through a
    // palette entry.
    explicit TMyOstrel(QObject *owner) : TOstrel(owner, Mode::Design) {}
};

class RegisterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TPalette::instance().Clear();
        TPropertyEditorRegistry::instance().Clear();
        Register();
    }
    void TearDown() override
    {
        TPalette::instance().Clear();
        TPropertyEditorRegistry::instance().Clear();
    }

    TOstrel *drop()
    {
        return qobject_cast<TOstrel *>(
            TPalette::instance().FindClass(QStringLiteral("TOstrel")).create(&form));
    }

    QMainWindow form;
};

TEST_F(RegisterTest, TheOneClassIsOnThePageQuillon)
{
    EXPECT_EQ(TPalette::instance().Pages(), QStringList{"Quillon"});
    const QList<TComponentClass> classes = TPalette::instance().Classes(QStringLiteral("Quillon"));
    ASSERT_EQ(classes.size(), 1);
    // Comparing the addresses of the meta-objects proves the exact class; a derived one has a
    // meta-object of its own.
    EXPECT_EQ(classes.first().metaObject, &TOstrel::staticMetaObject);
}

TEST_F(RegisterTest, DroppedComponentsAreInDesignModeAndNamedByCount)
{
    TOstrel *first = drop();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isDesigning());
    EXPECT_EQ(first->parent(), &form);
    EXPECT_EQ(first->DatabaseName(), QLatin1String("dbUsers1"));
    new TMyOstrel(&form); // not counted: another class
    TOstrel *second = drop();
    // Had the derived component been counted, this one would be the third and its connection
    // dbUsers3.
    EXPECT_EQ(second->DatabaseName(), QLatin1String("dbUsers2"));
}

TEST_F(RegisterTest, DatabaseDirHasTheDirectoryEditorAndTheRestTheirBuiltInOnes)
{
    TOstrel *component = drop();
    auto &registry = TPropertyEditorRegistry::instance();
    auto dir = registry.Create(component, "DatabaseDir");
    // Create() returns the editor by its base type, so the cast is what shows which editor was
    // chosen; it gives null for a different one.
    ASSERT_NE(dynamic_cast<TDirProperty *>(dir.get()), nullptr);
    EXPECT_EQ(dir->GetAttributes(), TPropertyAttributes(paDialog));

    // The binding names DatabaseDir alone: the other string properties keep
    // the plain string editor, and a derived class keeps the binding.
    for (const char *name : {"DatabaseName", "Password"}) {
        auto edit = registry.Create(component, name);
        EXPECT_EQ(dynamic_cast<TDirProperty *>(edit.get()), nullptr) << name;
        EXPECT_NE(dynamic_cast<TStringProperty *>(edit.get()), nullptr) << name;
    }
    EXPECT_NE(dynamic_cast<TBoolProperty *>(registry.Create(component, "UseAppDir").get()), nullptr);
    EXPECT_NE(dynamic_cast<TBoolProperty *>(registry.Create(component, "AutoLogin").get()), nullptr);
    EXPECT_NE(dynamic_cast<TComponentProperty *>(registry.Create(component, "Menu").get()), nullptr);
    // A handler is shown in the grid but cannot be edited there, so its editor carries the
    // read-only flag.
    EXPECT_TRUE(registry.Create(component, "OnLogin")->GetAttributes().testFlag(paReadOnly));
    auto *derived = new TMyOstrel(&form);
    EXPECT_NE(dynamic_cast<TDirProperty *>(registry.Create(derived, "DatabaseDir").get()), nullptr);
}

TEST_F(RegisterTest, TheDirectoryEditorIsNotOfferedForSeveralComponents)
{
    TOstrel *first = drop();
    TOstrel *second = drop();
    const QMetaObject &meta = TOstrel::staticMetaObject;
    auto &registry = TPropertyEditorRegistry::instance();
    const QMetaProperty dir = meta.property(meta.indexOfProperty("DatabaseDir"));
    const QMetaProperty name = meta.property(meta.indexOfProperty("DatabaseName"));
    // Null means that no editor is offered for this selection. The same property with one
    // component and the name property with two both get an editor, so the refusal belongs to the
    // directory editor on a multiple selection.
    EXPECT_EQ(registry.Create({first, second}, dir), nullptr);
    EXPECT_NE(registry.Create({first}, dir), nullptr);
    EXPECT_NE(registry.Create({first, second}, name), nullptr);
}

TEST_F(RegisterTest, PropertiesAreListedInDeclarationOrder)
{
    // Starting at propertyOffset() skips inherited properties such as objectName. Qt numbers the
    // rest in the order of their declaration, so moving a property in the class changes this list.
    const QMetaObject &meta = TOstrel::staticMetaObject;
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    // The seven of the component come first, the account-security settings
    // after them, then the second factor's handler.
    EXPECT_EQ(names, (QStringList{"UseAppDir", "AutoLogin", "DatabaseName", "DatabaseDir",
                                  "Password", "Menu", "OnLogin", "LockoutThreshold",
                                  "LockoutWindowMinutes", "LockoutMinutes", "AuditRetentionDays",
                                  "ExpiryWarningDays", "RememberUserName", "IdleLockMinutes",
                                  "OnSecondFactor", "CloseOnSessionEnd"}));
}

TEST_F(RegisterTest, ThePalettePictureIsASixteenColourPadlockOnLightGrey)
{
    const QImage picture = TPalette::Image(QStringLiteral("TOstrel")).toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(32, 32));

    // Colours are collected without their alpha byte, so 0xFFC0C0C0 and 0x00C0C0C0 both count as
    // 0xC0C0C0.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y) & 0xFFFFFF);
    // The limit of a sixteen-colour picture; the last loop narrows it further, to three named
    // colours.
    EXPECT_LE(colours.size(), 16);
    const QRgb lightGrey = 0xC0C0C0, grey = 0x808080, black = 0x000000;
    // Without these two checks a plain light grey square would pass the rest of the test.
    EXPECT_TRUE(colours.contains(grey));
    EXPECT_TRUE(colours.contains(black));
    // Light grey ground in every corner; nothing but greys and black.
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        EXPECT_EQ(picture.pixel(corner) & 0xFFFFFF, lightGrey);
    for (QRgb colour : colours)
        EXPECT_TRUE(colour == lightGrey || colour == grey || colour == black) << std::hex << colour;
}

} // namespace

#include "register_test.moc"
