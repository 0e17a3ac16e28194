/*
 * Checks which editor the registry picks for a component's property and how the editors read and
 * write it. A test asks for an editor by component and property name, or by a list of components
 * and a QMetaProperty, then works through GetValue and SetValue and looks at the component itself.
 * Bindings live in one shared registry that is cleared around each test, and the components belong
 * to the fixture's form. The components come from testcomponents.h, where TGadget counts calls to
 * its string setters.
 */
#include "platform/design/boolproperty.h"
#include "platform/design/componentproperty.h"
#include "platform/design/propertyeditorregistry.h"
#include "platform/design/stringproperty.h"
#include "platform/exception.h"
#include "testcomponents.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Editors that tell which binding made them.
class TByType : public TStringProperty
{
public:
    using TStringProperty::TStringProperty;
    QString GetValue() const override { return QStringLiteral("by type"); }
};
class TByClass : public TStringProperty
{
public:
    using TStringProperty::TStringProperty;
    QString GetValue() const override { return QStringLiteral("by class"); }
};
class TByName : public TStringProperty
{
public:
    using TStringProperty::TStringProperty;
    QString GetValue() const override { return QStringLiteral("by name"); }
};
class TByNameLater : public TStringProperty
{
public:
    using TStringProperty::TStringProperty;
    QString GetValue() const override { return QStringLiteral("by name, later"); }
};

class PropertyEditorTest : public ::testing::Test
{
protected:
    // Clearing removes the bindings made by tests, but the editors for built-in types still work
    // afterwards: the first test registers nothing and gets them.
    void SetUp() override { TPropertyEditorRegistry::instance().Clear(); }
    void TearDown() override { TPropertyEditorRegistry::instance().Clear(); }

    // The result is null when the component is null or has no property of that name, so tests that
    // expect an editor may use it directly.
    std::unique_ptr<TPropertyEditor> editor(QObject *component, const char *name)
    {
        return TPropertyEditorRegistry::instance().Create(component, name);
    }

    QMainWindow form;
};

TEST_F(PropertyEditorTest, BuiltInEditorsFollowThePropertyType)
{
    auto *gadget = new TGadget(&form);
    EXPECT_NE(dynamic_cast<TStringProperty *>(editor(gadget, "Caption").get()), nullptr);
    EXPECT_NE(dynamic_cast<TBoolProperty *>(editor(gadget, "Active").get()), nullptr);
    EXPECT_NE(dynamic_cast<TComponentProperty *>(editor(gadget, "Menu").get()), nullptr);
    // Extent is a QSize, a type with no editor of its own here. It still gets an editor, a
    // read-only one, while Fixed is read-only because the property has no setter.
    auto unknown = editor(gadget, "Extent");
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->GetAttributes().testFlag(paReadOnly));
    EXPECT_TRUE(editor(gadget, "Fixed")->GetAttributes().testFlag(paReadOnly));
    EXPECT_EQ(editor(gadget, "NoSuchProperty"), nullptr);
    EXPECT_EQ(editor(nullptr, "Caption"), nullptr);
}

TEST_F(PropertyEditorTest, TheMostSpecificBindingWinsAndLaterOnesReplaceEarlier)
{
    // The class binding is registered after the name binding on purpose: gadget's Folder matches
    // all three, and must still give "by name". So how closely a binding fits counts before its
    // order. Order decides between equals, as the second Folder binding shows further down.
    RegisterPropertyEditor<TByType>(QMetaType::QString, nullptr, QByteArray());
    RegisterPropertyEditor<TByName>(QMetaType::QString, &TGadget::staticMetaObject, "Folder");
    RegisterPropertyEditor<TByClass>(QMetaType::QString, &TGadget::staticMetaObject, QByteArray());
    auto *gadget = new TGadget(&form);
    auto *big = new TBigGadget(&form);
    auto *other = new TWidgetLike(&form);

    struct Case {
        QObject *component;
        const char *property;
        const char *expected;
    };
    const Case cases[] = {
        {gadget, "Folder", "by name"},
        {big, "Folder", "by name"},   // a derived class keeps its base's editors
        {gadget, "Caption", "by class"},
        {other, "Folder", "by type"}, // same name, unrelated class
    };
    for (const Case &c : cases)
        EXPECT_EQ(editor(c.component, c.property)->GetValue(), QLatin1String(c.expected))
            << c.component->metaObject()->className() << "." << c.property;

    RegisterPropertyEditor<TByNameLater>(QMetaType::QString, &TGadget::staticMetaObject, "Folder");
    EXPECT_EQ(editor(gadget, "Folder")->GetValue(), QLatin1String("by name, later"));
    // A binding for another type never applies.
    EXPECT_NE(dynamic_cast<TBoolProperty *>(editor(gadget, "Active").get()), nullptr);
}

TEST_F(PropertyEditorTest, StringPropertyReadsAndWritesThroughTheSetter)
{
    auto *gadget = new TGadget(&form);
    gadget->SetCaption(QStringLiteral("  keeps blanks "));
    // SetCaption above already counted one write, so the counter restarts to show just the
    // editor's own.
    gadget->captionWrites = 0;
    auto edit = editor(gadget, "Caption");
    int modified = 0;
    edit->SetModifiedHandler([&] { ++modified; });

    EXPECT_EQ(edit->GetName(), QLatin1String("Caption"));
    EXPECT_EQ(edit->GetValue(), QLatin1String("  keeps blanks "));
    EXPECT_EQ(edit->GetAttributes(), TPropertyAttributes(paMultiSelect));
    edit->SetValue(QStringLiteral("Ação"));
    EXPECT_EQ(gadget->Caption(), QStringLiteral("Ação"));
    EXPECT_EQ(gadget->captionWrites, 1);
    EXPECT_EQ(modified, 1);
    edit->Edit(); // no dialog: changes nothing
    EXPECT_EQ(gadget->captionWrites, 1);
}

TEST_F(PropertyEditorTest, SeveralSelectedComponentsAreReadFromTheFirstAndAllWritten)
{
    auto *first = new TGadget(&form);
    auto *second = new TBigGadget(&form);
    first->SetCaption(QStringLiteral("one"));
    second->SetCaption(QStringLiteral("two"));
    // The property is looked up on TGadget, the class both components share. It is valid for
    // second too, since TBigGadget inherits Caption.
    const QMetaProperty caption =
        TGadget::staticMetaObject.property(TGadget::staticMetaObject.indexOfProperty("Caption"));
    auto edit = TPropertyEditorRegistry::instance().Create({first, second}, caption);
    EXPECT_EQ(edit->ComponentCount(), 2);
    // The captions differ, and the first component in the list decides what is shown.
    EXPECT_EQ(edit->GetValue(), QLatin1String("one"));
    edit->SetValue(QStringLiteral("both"));
    EXPECT_EQ(first->Caption(), QLatin1String("both"));
    EXPECT_EQ(second->Caption(), QLatin1String("both"));
}

TEST_F(PropertyEditorTest, AnEditorWithoutMultiSelectIsNotOfferedForSeveralComponents)
{
    class TOneAtATime : public TStringProperty
    {
    public:
        using TStringProperty::TStringProperty;
        // Leaving out paMultiSelect is what makes the registry return null for two components; one
        // component still gets this editor.
        TPropertyAttributes GetAttributes() const override { return paDialog; }
    };
    RegisterPropertyEditor<TOneAtATime>(QMetaType::QString, &TGadget::staticMetaObject, "Folder");
    auto *first = new TGadget(&form);
    auto *second = new TGadget(&form);
    const QMetaObject &meta = TGadget::staticMetaObject;
    const QMetaProperty folder = meta.property(meta.indexOfProperty("Folder"));
    auto &registry = TPropertyEditorRegistry::instance();
    EXPECT_EQ(registry.Create({first, second}, folder), nullptr);
    EXPECT_NE(registry.Create({first}, folder), nullptr);
}

TEST_F(PropertyEditorTest, BoolPropertyOffersTheTwoNamesAndRefusesOtherText)
{
    auto *gadget = new TGadget(&form);
    auto edit = editor(gadget, "Active");
    EXPECT_TRUE(edit->GetAttributes().testFlag(paValueList));
    EXPECT_EQ(edit->GetValues(), (QStringList{"False", "True"}));

    struct Case {
        const char *text;
        bool accepted;
        bool value;
    };
    // Order matters, since the gadget keeps its value from case to case. The three accepted texts
    // leave it at true, false, true, and the refused ones must then leave that last true alone.
    // Case is ignored on input, but GetValue gives back the spelling "True" or "False".
    const Case cases[] = {
        {"True", true, true}, {"false", true, false}, {"TRUE", true, true},
        {"", false, true},    {"1", false, true},     {"yes", false, true},
    };
    for (const Case &c : cases) {
        if (c.accepted) {
            edit->SetValue(QLatin1String(c.text));
        } else {
            EXPECT_THROW(edit->SetValue(QLatin1String(c.text)), Exception) << c.text;
        }
        EXPECT_EQ(gadget->Active(), c.value) << c.text;
        EXPECT_EQ(edit->GetValue(), c.value ? QLatin1String("True") : QLatin1String("False"));
    }
}

TEST_F(PropertyEditorTest, ComponentPropertyNamesObjectsOfItsClassOnTheForm)
{
    auto *gadget = new TGadget(&form);
    auto *mainMenu = new QMenuBar(&form);
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    auto *otherMenu = new QMenuBar(&form);
    otherMenu->setObjectName(QStringLiteral("AMenu"));
    new QMenuBar(&form); // unnamed: cannot be referred to
    auto *notAMenu = new QWidget(&form);
    notAMenu->setObjectName(QStringLiteral("Panel1"));
    QMenuBar elsewhere;
    elsewhere.setObjectName(QStringLiteral("Elsewhere"));

    auto edit = editor(gadget, "Menu");
    // The names come back sorted, not in order of creation: AMenu was made second but is listed
    // first. The panel is missing because it is no QMenuBar, and Elsewhere because it has no place
    // on the form.
    EXPECT_EQ(edit->GetValues(), (QStringList{"AMenu", "MainMenu1"}));
    EXPECT_EQ(edit->GetValue(), QString());
    edit->SetValue(QStringLiteral("MainMenu1"));
    EXPECT_EQ(gadget->Menu(), mainMenu);
    EXPECT_EQ(edit->GetValue(), QLatin1String("MainMenu1"));

    // These fail for three reasons: wrong class, not on the form, and wrong case. A refused name
    // must leave the earlier reference in place.
    for (const char *refused : {"Panel1", "Elsewhere", "mainmenu1"}) {
        EXPECT_THROW(edit->SetValue(QLatin1String(refused)), Exception) << refused;
        EXPECT_EQ(gadget->Menu(), mainMenu) << refused;
    }
    // An empty name is not refused like an unknown one; it clears the reference.
    edit->SetValue(QString());
    EXPECT_EQ(gadget->Menu(), nullptr);
}

TEST_F(PropertyEditorTest, ADestroyedComponentIsSkipped)
{
    auto *gadget = new TGadget(&form);
    auto edit = editor(gadget, "Caption");
    delete gadget;
    // The editor outlives its component here, so it must notice the deletion and give null instead
    // of a dangling pointer.
    EXPECT_EQ(edit->GetComponent(0), nullptr);
    EXPECT_EQ(edit->GetValue(), QString());
    edit->SetValue(QStringLiteral("nobody")); // writes nowhere, no crash
}

} // namespace
