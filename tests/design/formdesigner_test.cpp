/*
 * Drives the designer window as a user would: components are dropped from the palette, edited in
 * the property grid, saved to an INI file and opened again. Grid cells are found by object name,
 * and their Qt signals are emitted by hand, because changing a cell from code does not raise them.
 * Results are checked on the component, in the grid and in the file, which is read through a
 * separate QSettings. The palette, the editor registry and the dialog service are shared by the
 * process, so they are prepared before the window is built and reset after it is gone.
 */
#include "component/ostrel.h"
#include "component/settingsloader.h"
#include "design/formdesigner/designform.h"
#include "design/formdesigner/designerwindow.h"
#include "design/formdesigner/propertygrid.h"
#include "design/register.h"
#include "platform/design/palette.h"
#include "platform/design/propertyeditorregistry.h"
#include "platform/dialogs/scripteddialogs.h"

#include "texts/catalog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class DesignerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TPalette::instance().Clear();
        TPropertyEditorRegistry::instance().Clear();
        Register();
        auto scripted = std::make_unique<ScriptedDialogs>();
        script = scripted.get();
        previous = setDialogService(std::move(scripted));
        ASSERT_TRUE(temp.isValid());
        // The window comes last, so that the registrations and the scripted dialogs are in place
        // when it is built.
        designer = std::make_unique<TDesignerWindow>();
    }
    void TearDown() override
    {
        // The window and the components on its form go first, while the services they work with
        // are still there.
        designer.reset();
        setDialogService(std::move(previous));
        TPalette::instance().Clear();
        TPropertyEditorRegistry::instance().Clear();
    }

    QString file(const char *name) const { return QDir(temp.path()).filePath(QLatin1String(name)); }
    TPropertyGrid *grid() const { return designer->Grid(); }
    // A text cell is named "ed" and a list cell "cb", each followed by the property name. Both
    // finders return null when the grid shows no such cell.
    QLineEdit *line(const char *name) const
    {
        return grid()->findChild<QLineEdit *>(QLatin1String(name));
    }
    QComboBox *list(const char *name) const
    {
        return grid()->findChild<QComboBox *>(QLatin1String(name));
    }
    // Types text into a value cell and leaves it, as a person would.
    void type(const char *cell, const QString &text)
    {
        QLineEdit *edit = line(cell);
        // A failed ASSERT returns from this helper alone: the failure is recorded, but the calling
        // test goes on with its next line.
        ASSERT_NE(edit, nullptr) << cell;
        edit->setText(text);
        // setText() does not emit editingFinished, so without this line the grid would never take
        // the value over.
        emit edit->editingFinished();
    }
    void choose(const char *cell, const QString &text)
    {
        QComboBox *combo = list(cell);
        ASSERT_NE(combo, nullptr) << cell;
        // The text must be in the list: findText() gives -1 for an unknown one, and setting that
        // index would empty the selection.
        ASSERT_GE(combo->findText(text), 0) << cell << " " << text.toStdString();
        combo->setCurrentIndex(combo->findText(text));
        // Qt emits textActivated for a choice by the user, not for setCurrentIndex(), so the
        // choice is announced here.
        emit combo->textActivated(text);
    }

    ScriptedDialogs *script = nullptr;
    std::unique_ptr<DialogService> previous;
    QTemporaryDir temp;
    std::unique_ptr<TDesignerWindow> designer;
};

TEST_F(DesignerTest, ThePaletteShowsThePageQuillonWithThePicture)
{
    auto *pages = designer->findChild<QTabWidget *>(QStringLiteral("pcPalette"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->tabText(0), QLatin1String("Quillon"));
    auto *button = designer->findChild<QToolButton *>(QStringLiteral("sbTOstrel"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());

    // One click on the palette button both drops a component on the form and selects it in the
    // grid.
    button->click();
    ASSERT_EQ(designer->Form()->Components().size(), 1);
    EXPECT_EQ(grid()->Component(), designer->Form()->Components().first());
}

TEST_F(DesignerTest, TwoDroppedComponentsGetTheirNamesAndConnectionNames)
{
    auto *first = qobject_cast<TOstrel *>(designer->DropComponent(QStringLiteral("TOstrel")));
    auto *second = qobject_cast<TOstrel *>(designer->DropComponent(QStringLiteral("TOstrel")));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isDesigning());
    EXPECT_EQ(first->objectName(), QLatin1String("Ostrel1"));
    EXPECT_EQ(second->objectName(), QLatin1String("Ostrel2"));
    // Both names carry the same running number: the class name without its T gives Ostrel1 and
    // Ostrel2, and the connections are dbUsers1 and dbUsers2. Two equal connection names would
    // clash, as they are unique per process.
    EXPECT_EQ(first->DatabaseName(), QLatin1String("dbUsers1"));
    EXPECT_EQ(second->DatabaseName(), QLatin1String("dbUsers2"));
    // The table shows the selected one.
    EXPECT_EQ(line("edDatabaseName")->text(), QLatin1String("dbUsers2"));
}

// Regression: Menu offered only the designer's own stand-in bar, so a
// settings file made from scratch failed in a host whose bar has another
// name. Any name can be typed, and the saved file names that bar.
TEST_F(DesignerTest, MenuTakesATypedBarNameThatTheSavedFileKeeps)
{
    auto *component = qobject_cast<TOstrel *>(designer->DropComponent(QStringLiteral("TOstrel")));
    ASSERT_NE(component, nullptr);
    QComboBox *combo = list("cbMenu");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEditable());
    // The name goes into the combo's own line edit, because choose() accepts only texts that are
    // already in the list.
    combo->lineEdit()->setText(QStringLiteral("mnuPrincipal"));
    emit combo->lineEdit()->editingFinished();
    ASSERT_NE(component->Menu(), nullptr);
    EXPECT_EQ(component->Menu()->objectName(), QLatin1String("mnuPrincipal"));
    EXPECT_TRUE(script->messages().isEmpty()) << script->texts().join('\n').toStdString();
    // The list still offers the form's own bar, and now the typed one.
    EXPECT_GE(combo->findText(QStringLiteral("MainMenu1")), 0);
    EXPECT_EQ(combo->currentText(), QLatin1String("mnuPrincipal"));

    const QString ini = file("host.ini");
    ASSERT_TRUE(designer->SaveFile(ini));
    QSettings raw(ini, QSettings::IniFormat);
    // The component's name is the group and the property the key; a menu bar is stored by its
    // object name.
    EXPECT_EQ(raw.value(QStringLiteral("Ostrel1/Menu")).toString(), QLatin1String("mnuPrincipal"));
}

TEST_F(DesignerTest, EditedPropertiesAreSavedAsAHostLoadsThem)
{
    const QString securityDir = file("security");
    ASSERT_TRUE(QDir().mkpath(securityDir));
    auto *component = qobject_cast<TOstrel *>(designer->DropComponent(QStringLiteral("TOstrel")));

    choose("cbUseAppDir", QStringLiteral("True"));
    choose("cbAutoLogin", QStringLiteral("True"));
    type("edDatabaseName", QStringLiteral("dbSecurity"));
    // The accented letter shows that text outside ASCII survives the way through the file; the
    // loaded component is compared with it below.
    type("edPassword", QStringLiteral("tábua 1"));
    choose("cbMenu", QStringLiteral("MainMenu1"));
    // Queued before the click, which opens the picker at once.
    script->answerDirectories({securityDir});
    auto *pick = grid()->findChild<QToolButton *>(QStringLiteral("btnDatabaseDir"));
    ASSERT_NE(pick, nullptr);
    pick->click();
    EXPECT_EQ(component->DatabaseDir(), QDir::toNativeSeparators(securityDir));
    // The path was picked and not typed, so the grid has to refresh its cell from the component.
    EXPECT_EQ(line("edDatabaseDir")->text(), QDir::toNativeSeparators(securityDir));
    EXPECT_EQ(line("edPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(line("edOnLogin")->isReadOnly());
    EXPECT_TRUE(designer->Form()->IsModified());

    const QString ini = file("host.ini");
    ASSERT_TRUE(designer->SaveFile(ini));
    EXPECT_FALSE(designer->Form()->IsModified());
    EXPECT_TRUE(script->messages().isEmpty()) << script->texts().join('\n').toStdString();
    // The file holds the table password: only its owner may read it.
    EXPECT_EQ(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther), 0);
    {
        QSettings raw(ini, QSettings::IniFormat);
        EXPECT_EQ(raw.childGroups(), QStringList{"Ostrel1"});
        raw.beginGroup(QStringLiteral("Ostrel1"));
        // Six of the component's, the seven account-security settings and
        // what an ended session does.
        EXPECT_EQ(raw.childKeys().size(), 14);
        // This value and the threshold below were not edited here: the file holds untouched
        // settings as well, with their current values.
        EXPECT_EQ(raw.value(QStringLiteral("CloseOnSessionEnd")).toString(), QLatin1String("false"));
        EXPECT_EQ(raw.value(QStringLiteral("LockoutThreshold")).toInt(), 5);
        // A handler has no text form to store. Of the sixteen properties of the component the two
        // handlers are left out, which gives the fourteen keys.
        EXPECT_FALSE(raw.contains(QStringLiteral("OnLogin")));
        EXPECT_EQ(raw.value(QStringLiteral("Menu")).toString(), QLatin1String("MainMenu1"));
    }

    // The component's own loader reads it back on a host-like form; the
    // designed one goes first, as connection names are unique per process.
    designer.reset();
    QMainWindow host;
    auto *menuBar = new QMenuBar(&host);
    // The loader looks the bar up by this name, so it has to match the saved Menu value.
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    host.setMenuBar(menuBar);
    // Declared after the host, so it is destroyed first and the host does not delete an object
    // that lives on the stack.
    TOstrel loaded(&host, TOstrel::Mode::Design);
    // The object name tells the loader which group of the file to read.
    loaded.setObjectName(QStringLiteral("Ostrel1"));
    QSettings settings(ini, QSettings::IniFormat);
    TSettingsLoader::Apply(loaded, settings);
    EXPECT_TRUE(loaded.UseAppDir());
    EXPECT_TRUE(loaded.AutoLogin());
    EXPECT_EQ(loaded.DatabaseName(), QLatin1String("dbSecurity"));
    EXPECT_EQ(loaded.DatabaseDir(), QDir::toNativeSeparators(securityDir));
    EXPECT_EQ(loaded.GetPassword(), QStringLiteral("tábua 1"));
    EXPECT_EQ(loaded.Menu(), menuBar);
}

TEST_F(DesignerTest, AnOpenedFileKeepsTheHostsOtherSettingsAndLosesRenamedGroups)
{
    const QString ini = file("demo.ini");
    {
        // The inner scope matters: the destructor of QSettings writes the values to disk before
        // OpenFile() reads them.
        QSettings seed(ini, QSettings::IniFormat);
        seed.setValue(QStringLiteral("Window/Geometry"), QStringLiteral("100x200"));
        seed.setValue(QStringLiteral("Ostrel1/DatabaseDir"), QStringLiteral("dados"));
        seed.setValue(QStringLiteral("Ostrel1/UseAppDir"), true);
        seed.setValue(QStringLiteral("Ostrel1/Menu"), QStringLiteral("mnuMain"));
        seed.setValue(QStringLiteral("Ostrel1/Password"), QStringLiteral("segredo"));
    }
    ASSERT_TRUE(designer->OpenFile(ini));
    ASSERT_EQ(designer->Form()->Components().size(), 1);
    auto *component = qobject_cast<TOstrel *>(designer->Form()->Components().first());
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->isDesigning());
    EXPECT_EQ(component->DatabaseDir(), QLatin1String("dados"));
    EXPECT_TRUE(component->UseAppDir());
    ASSERT_NE(component->Menu(), nullptr);
    EXPECT_EQ(component->Menu()->objectName(), QLatin1String("mnuMain"));
    // Filling the form from a file does not count as an edit.
    EXPECT_FALSE(designer->Form()->IsModified());

    // type() edits whatever component the grid shows, so the opened one has to be selected first.
    designer->SelectComponent(component);
    type("edName", QStringLiteral("Security"));
    EXPECT_EQ(component->objectName(), QLatin1String("Security"));
    ASSERT_TRUE(designer->SaveFile(ini));

    QSettings raw(ini, QSettings::IniFormat);
    // Saving after the rename moves the component to its new group and removes Ostrel1, while the
    // host's own Window group stays untouched.
    EXPECT_EQ(raw.childGroups(), (QStringList{"Security", "Window"}));
    EXPECT_EQ(raw.value(QStringLiteral("Window/Geometry")).toString(), QLatin1String("100x200"));
    EXPECT_EQ(raw.value(QStringLiteral("Security/Menu")).toString(), QLatin1String("mnuMain"));
    EXPECT_EQ(raw.value(QStringLiteral("Security/DatabaseDir")).toString(), QLatin1String("dados"));
    EXPECT_EQ(raw.value(QStringLiteral("Security/Password")).toString(), QLatin1String("segredo"));
}

TEST_F(DesignerTest, RefusedInputIsReportedAndChangesNothing)
{
    auto *first = designer->DropComponent(QStringLiteral("TOstrel"));
    auto *second = designer->DropComponent(QStringLiteral("TOstrel"));
    ASSERT_EQ(grid()->Component(), second);

    struct Case {
        const char *name;
        int message;  // the catalog's text, naming the typed name
    };
    // The first two names are taken, one by the other component and one by the form's menu bar.
    // The last three are no valid identifiers: a leading digit, no text, a blank inside. Each kind
    // of refusal has its own message.
    const Case cases[] = {
        {"Ostrel1", 40156},
        {"MainMenu1", 40156},
        {"2fast", 40155},
        {"", 40155},
        {"with space", 40155},
    };
    for (const Case &c : cases) {
        script->clear();
        type("edName", QLatin1String(c.name));
        EXPECT_EQ(second->objectName(), QLatin1String("Ostrel2")) << c.name;
        // The cell goes back to the old name, so the grid and the component still agree.
        EXPECT_EQ(line("edName")->text(), QLatin1String("Ostrel2")) << c.name;
        EXPECT_EQ(script->texts(), QStringList{Catalog::format(c.message, QLatin1String(c.name))}) << c.name;
    }
    EXPECT_EQ(first->objectName(), QLatin1String("Ostrel1"));

    // A missing file is an error and leaves the form as it was.
    script->clear();
    EXPECT_FALSE(designer->OpenFile(file("missing.ini")));
    EXPECT_EQ(script->texts().size(), 1);
    EXPECT_EQ(designer->Form()->Components().size(), 2);
}

TEST_F(DesignerTest, ADeletedComponentLeavesTheFileAndFreesItsNumber)
{
    const QString ini = file("form.ini");
    designer->DropComponent(QStringLiteral("TOstrel"));
    QObject *second = designer->DropComponent(QStringLiteral("TOstrel"));
    // Both groups are in the file after this save, so the next one has to remove the second group
    // and not merely leave it unwritten.
    ASSERT_TRUE(designer->SaveFile(ini));
    designer->Form()->Remove(second);
    ASSERT_TRUE(designer->SaveFile(ini));
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).childGroups(), QStringList{"Ostrel1"});

    auto *again = qobject_cast<TOstrel *>(designer->DropComponent(QStringLiteral("TOstrel")));
    EXPECT_EQ(again->objectName(), QLatin1String("Ostrel2"));
    // With 1 in use and 2 free again, the new component gets 2 and not 3, for both of its names.
    EXPECT_EQ(again->DatabaseName(), QLatin1String("dbUsers2"));
}

} // namespace

namespace {

// The designer speaks the catalog's language, shows the read-only event
// row as read-only, and its palette takes only a button's height.
TEST_F(DesignerTest, FollowsTheCatalogAndKeepsThePaletteSmall)
{
    for (const char *language : {"pt_BR", "en"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Catalog::setLanguage(QLatin1String(language)));
        // The new window is built before the assignment destroys the old one, and it takes its
        // texts from the language set just above.
        designer = std::make_unique<TDesignerWindow>();
        QStringList menus;
        for (QAction *action : designer->menuBar()->actions())
            menus << action->text();
        EXPECT_EQ(menus, QStringList({Catalog::text(40138), Catalog::text(40144)}));
        EXPECT_EQ(designer->windowTitle(), Catalog::format(40147, Catalog::text(40146)));
    }
    // The language holds for the whole process and the loop ends with "en", so it is set back for
    // the tests that follow.
    Catalog::setLanguage(QStringLiteral("pt_BR"));

    designer->DropComponent(QStringLiteral("TOstrel"));
    QLineEdit *onLogin = line("edOnLogin");
    ASSERT_NE(onLogin, nullptr);
    EXPECT_TRUE(onLogin->isReadOnly());
    EXPECT_FALSE(onLogin->hasFrame());
    EXPECT_EQ(onLogin->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(onLogin->palette().color(QPalette::Base),
              line("edName")->palette().color(QPalette::Base));

    designer->show();
    // Heights are only final once the window is laid out on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
    auto *palette = designer->findChild<QTabWidget *>(QStringLiteral("pcPalette"));
    ASSERT_NE(palette, nullptr);
    const QToolButton *button = palette->findChild<QToolButton *>(QStringLiteral("sbTOstrel"));
    ASSERT_NE(button, nullptr);
    // The tab bar, the button and a few pixels of margin: no more.
    EXPECT_LE(palette->height(), palette->tabBar()->height() + button->height() + 16);
}

} // namespace
