/*
 * Tests the property editor that picks a directory through the dialog service, first on a small
 * object that counts its setter calls, then on the registered component in design mode. A scripted
 * service stands in for the picker: a test queues an answer, calls Edit() and then checks where
 * the picker started, what the property holds and whether the setter ran. The answer must be
 * queued before Edit(), as the picker is answered during that call. The second fixture adds the
 * palette and the editor registry, which the whole process shares, and clears both before and
 * after a test.
 */
#include "component/ostrel.h"
#include "design/dirproperty.h"
#include "design/register.h"
#include "platform/design/palette.h"
#include "platform/design/propertyeditorregistry.h"
#include "platform/dialogs/scripteddialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A component whose directory setter counts its calls, so the tests see
// whether a pick ran it.
class TFolderHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseDir READ DatabaseDir WRITE SetDatabaseDir)
public:
    using QObject::QObject;
    QString DatabaseDir() const { return m_dir; }
    // The count rises even when the value stays the same, so a needless write shows up too.
    void SetDatabaseDir(const QString &value) { m_dir = value; ++writes; }
    int writes = 0;

private:
    QString m_dir;
};

class DirPropertyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The raw pointer is taken before the move. From then on the dialog service owns the
        // object, which lives until TearDown puts the previous service back.
        script = scripted.get();
        previous = setDialogService(std::move(scripted));
        ASSERT_TRUE(temp.isValid());
        existing = QDir(temp.path()).filePath(QStringLiteral("security"));
        chosen = QDir(temp.path()).filePath(QStringLiteral("chosen"));
        ASSERT_TRUE(QDir().mkpath(existing));
        ASSERT_TRUE(QDir().mkpath(chosen));
        holder = new TFolderHolder(&form);
    }
    void TearDown() override { setDialogService(std::move(previous)); }

    // The editor for the holder's directory, its setter count reset.
    std::unique_ptr<TDirProperty> editorFor(const QString &start)
    {
        holder->SetDatabaseDir(start);
        // Setting the start value counted as a write; from zero on, the count holds the editor's
        // writes alone.
        holder->writes = 0;
        const QMetaObject &meta = TFolderHolder::staticMetaObject;
        // Built straight from the object and its meta-property, so the tests of this fixture need
        // no registration.
        return std::make_unique<TDirProperty>(
            QList<QObject *>{holder}, meta.property(meta.indexOfProperty("DatabaseDir")));
    }

    static QString programDir() { return QCoreApplication::applicationDirPath(); }

    QMainWindow form;
    TFolderHolder *holder = nullptr;
    ScriptedDialogs *script = nullptr;
    std::unique_ptr<DialogService> previous;
    QTemporaryDir temp;
    QString existing;
    QString chosen;
};

TEST_F(DirPropertyTest, OffersOnlyTheDialogAttribute)
{
    EXPECT_EQ(editorFor(QString())->GetAttributes(), TPropertyAttributes(paDialog));
}

TEST_F(DirPropertyTest, ThePickerStartsAtAnExistingDirectoryElseAtTheProgramDirectory)
{
    struct Case {
        const char *what;
        QString current;
        QString start;
    };
    const QString vanished = QDir(temp.path()).filePath(QStringLiteral("gone"));
    // A path that exists but is no directory: a check for mere existence would start the picker
    // there.
    const QString aFile = QDir(temp.path()).filePath(QStringLiteral("users.db"));
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Case cases[] = {
        {"empty", QString(), programDir()},
        {"existing", existing, existing},
        {"no longer exists", vanished, programDir()},
        {"a file, not a directory", aFile, programDir()},
        {"blanks", QStringLiteral("   "), programDir()},
    };
    for (const Case &c : cases) {
        // Forgets the start recorded for the case before; otherwise the second case would find
        // two.
        script->clear();
        editorFor(c.current)->Edit(); // unscripted: cancelled
        ASSERT_EQ(script->pickerStarts().size(), 1) << c.what;
        EXPECT_EQ(script->pickerStarts().first(), c.start) << c.what;
        EXPECT_EQ(holder->DatabaseDir(), c.current) << c.what;
    }
}

TEST_F(DirPropertyTest, AConfirmedDirectoryRunsTheSetterOnce)
{
    auto edit = editorFor(existing);
    int modified = 0;
    edit->SetModifiedHandler([&] { ++modified; });
    script->answerDirectories({chosen});
    edit->Edit();
    // The property receives the answer with native separators, which matters on Windows, where
    // C:/data becomes C:\data.
    EXPECT_EQ(holder->DatabaseDir(), QDir::toNativeSeparators(chosen));
    EXPECT_EQ(holder->writes, 1);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(edit->GetValue(), QDir::toNativeSeparators(chosen));
}

TEST_F(DirPropertyTest, CancellingChangesNothingAndDoesNotRunTheSetter)
{
    for (const QString &start : {QString(), existing}) {
        auto edit = editorFor(start);
        int modified = 0;
        edit->SetModifiedHandler([&] { ++modified; });
        // nullopt is a picker closed without a choice. With the empty start value this also shows
        // that the program directory, though the picker starts there, is not written to the
        // property.
        script->answerDirectories({std::nullopt});
        edit->Edit();
        EXPECT_EQ(holder->DatabaseDir(), start);
        EXPECT_EQ(holder->writes, 0);
        EXPECT_EQ(modified, 0);
    }
}

TEST_F(DirPropertyTest, ADirectoryThatDoesNotExistIsNeverWritten)
{
    // The Qt picker cannot return one; a replacement picker might.
    auto edit = editorFor(existing);
    script->answerDirectories({QDir(temp.path()).filePath(QStringLiteral("typed-in"))});
    EXPECT_THROW(edit->Edit(), Exception);
    EXPECT_EQ(holder->DatabaseDir(), existing);
    EXPECT_EQ(holder->writes, 0);
    // The refusal must not create the missing directory either.
    EXPECT_FALSE(QDir(temp.path()).exists(QStringLiteral("typed-in")));
}

// The registered editor on the real component in design mode.
class DirPropertyOnComponentTest : public DirPropertyTest
{
protected:
    void SetUp() override
    {
        DirPropertyTest::SetUp();
        TPalette::instance().Clear();
        TPropertyEditorRegistry::instance().Clear();
        Register();
        component = qobject_cast<TOstrel *>(
            TPalette::instance().FindClass(QStringLiteral("TOstrel")).create(&form));
        ASSERT_NE(component, nullptr);
        ASSERT_TRUE(component->isDesigning());
    }
    void TearDown() override
    {
        TPalette::instance().Clear();
        TPropertyEditorRegistry::instance().Clear();
        // The base fixture was set up first and goes last, so the scripted dialogs outlive the
        // registrations.
        DirPropertyTest::TearDown();
    }

    std::unique_ptr<TPropertyEditor> databaseDir()
    {
        return TPropertyEditorRegistry::instance().Create(component, "DatabaseDir");
    }

    TOstrel *component = nullptr;
};

TEST_F(DirPropertyOnComponentTest, PicksTheDirectoryOfTheComponent)
{
    auto edit = databaseDir();
    ASSERT_NE(dynamic_cast<TDirProperty *>(edit.get()), nullptr);
    EXPECT_EQ(edit->GetValue(), QString());

    // Answers are used in order: the first Edit() picks the directory, the second is cancelled.
    script->answerDirectories({existing, std::nullopt});
    edit->Edit();
    EXPECT_EQ(script->pickerStarts().last(), programDir());
    EXPECT_EQ(component->DatabaseDir(), QDir::toNativeSeparators(existing));

    edit->Edit(); // cancelled
    // The second picker starts at the value that the first one wrote.
    EXPECT_EQ(script->pickerStarts().last(), QDir::toNativeSeparators(existing));
    EXPECT_EQ(component->DatabaseDir(), QDir::toNativeSeparators(existing));
    // Design mode never opens the store, so no message was shown.
    EXPECT_TRUE(script->messages().isEmpty());
}

TEST_F(DirPropertyOnComponentTest, ADirectoryThatVanishedStartsAtTheProgramDirectory)
{
    const QString doomed = QDir(temp.path()).filePath(QStringLiteral("doomed"));
    ASSERT_TRUE(QDir().mkpath(doomed));
    component->SetDatabaseDir(doomed);
    // The directory existed when the property was set and is gone by the time of the edit. The
    // cancelled picker then leaves the old path in place.
    ASSERT_TRUE(QDir(doomed).removeRecursively());
    databaseDir()->Edit();
    ASSERT_EQ(script->pickerStarts().size(), 1);
    EXPECT_EQ(script->pickerStarts().first(), programDir());
    EXPECT_EQ(component->DatabaseDir(), doomed);
}

} // namespace

#include "dirproperty_test.moc"
