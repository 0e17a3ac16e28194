/*
 * Drives the setup window through its own widgets and checks what it shows, asks and creates. A
 * test fills the edit boxes, queues replies for the dialogs in scripted, clicks a button, and then
 * reads back the recorded prompts and messages, or the rows of the new table. Replies have to be
 * queued before the click, because the dialogs run inside it. Tests that look at the window alone
 * skip themselves when the run is against a server.
 */
#include "platform/db/table.h"
#include "setup/foldertreeicon.h"
#include "setup/setup.h"
#include "tests/setup/setupfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace {

// Owns the window under test. GoogleTest builds a new fixture object for each test, so text typed
// in one test does not reach the next.
class SetupWindowTest : public SetupFixture {
protected:
    // The base is set up before its helpers are used. The settings path comes before the window,
    // since QSettings applies a new path just to objects created after the call.
    void SetUp() override
    {
        SetupFixture::SetUp();
        // Settings of this test only, never the user's.
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("settings")));
        window = std::make_unique<TfSetupUsers>();
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the window goes while what the base fixture set up is still
        // there.
        window.reset();
        SetupFixture::TearDown();
    }

    // Format and scope must match those given to setPath in SetUp, because QSettings keeps one
    // path for each pair of them. The key comes from the window class, so the test cannot drift
    // from the name the window reads.
    static void setSuperuserSetting(const QString &password)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"),
            QStringLiteral("ostrelsetup"));
        settings.setValue(TfSetupUsers::SuperuserPasswordKey(), password);
    }

    std::unique_ptr<TfSetupUsers> window;
};

TEST_F(SetupWindowTest, ControlsTitleAndCaptions)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "the window's own controls";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Setup Usuários"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
        QStringLiteral("Diretório para armazenar tabela de usuários"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("Label3"))->text(),
        QStringLiteral("Password para tabela"));
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->text(),
        QStringLiteral("Criar Tabelas"));
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->text(),
        QStringLiteral("&Sair"));
    // findChild looks up the object name, so comparing pointers shows that the public member and
    // the named child are one widget. TabOrderAndFixedSize relies on these names too.
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("tbldir")), window->tbldir);
    EXPECT_EQ(
        window->findChild<QToolButton *>(QStringLiteral("SpeedButton1")), window->SpeedButton1);
    EXPECT_EQ(window->findChild<odb::Table *>(QStringLiteral("tblUsers")), window->tblUsers);
    // The table password is not left readable on the screen.
    EXPECT_EQ(window->tblpwd->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// Walks the focus chain from tbldir and notes the name of each stop that the Tab key reaches.
TEST_F(SetupWindowTest, TabOrderAndFixedSize)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "the window's own controls";
    window->show();
    QWidget *w = window->tbldir;
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        order << w->objectName();
        // The chain is a ring that also holds widgets Tab passes over, such as SpeedButton1.
        // Stepping before testing matters: tbldir takes Tab itself, so a plain while loop would
        // stay on it. The ring leads back to tbldir, so the search ends.
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("tbldir"), QStringLiteral("tblpwd"),
            QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2") }));
    EXPECT_EQ(window->SpeedButton1->focusPolicy(), Qt::NoFocus);
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_GE(window->width(), 246);
}

TEST_F(SetupWindowTest, FolderTreePictureHasAGreyedTwin)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "the window's own controls";
    const QImage normal = FolderTreeIcon::pixmap(false).toImage();
    const QImage greyed = FolderTreeIcon::pixmap(true).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    EXPECT_EQ(greyed.size(), QSize(16, 16));
    EXPECT_NE(normal, greyed);
    // The greyed twin holds no colour.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor c = greyed.pixelColor(x, y);
            // Fully transparent pixels are passed over, as their colour is not seen.
            if (c.alpha() > 0) {
                ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
            }
        }
    }
    const QIcon icon = window->SpeedButton1->icon();
    // QImage compares unequal when the formats differ, hence the conversion first. Asking for the
    // Disabled mode shows that the button carries the greyed twin itself, not a picture Qt derives
    // from the normal one.
    EXPECT_EQ(
        icon.pixmap(16, 16, QIcon::Disabled).toImage().convertToFormat(greyed.format()), greyed);
}

TEST_F(SetupWindowTest, DirectoryPicker)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "picking a directory";
    // One run of the picker: picked is the directory chosen, or nullopt for a cancel, and answers
    // are the replies to the question about a missing directory.
    struct Case {
        const char *name;
        std::optional<QString> picked;
        QList<MessageButton> answers;
        QString expectedText;
        bool created;
    };
    const QString existing = temp.path();
    const QString missing = path(QStringLiteral("picked/new"));
    // The case answered Yes has to stay last. It leaves the directory on disk, and the cases
    // before it expect that path not to exist.
    const Case cases[] = {
        { "cancelled", std::nullopt, {}, QStringLiteral("before"), false },
        { "existing directory", existing, {}, QDir::toNativeSeparators(existing), false },
        { "missing directory, No", missing, { MbNo }, QStringLiteral("before"), false },
        { "missing directory, Yes", missing, { MbYes }, QDir::toNativeSeparators(missing), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the records of the case before, so the counts below belong to this click alone.
        scripted->clear();
        window->tbldir->setText(QStringLiteral("before"));
        scripted->answerDirectories({ c.picked });
        scripted->answerMessages(c.answers);
        window->SpeedButton1->click();
        EXPECT_EQ(window->tbldir->text(), c.expectedText);
        // A single entry means the picker opened once, and the text already in the box was not
        // passed on as its starting point.
        EXPECT_EQ(scripted->pickerStarts(), QStringList { QString() });
        // As many messages as answers: a cancel or an existing directory must raise no question.
        EXPECT_EQ(scripted->messages().size(), c.answers.size());
        EXPECT_EQ(QFileInfo::exists(missing), c.created);
    }
}

TEST_F(SetupWindowTest, UnsetSettingAsksTheSuperuserPasswordTwice)
{
    const QString dir = newLocation();
    window->tbldir->setText(dir);
    window->tblpwd->setText(QStringLiteral("pw"));
    scripted->answerInputs({ QStringLiteral("Tp6#wQz3m"), QStringLiteral("Tp6#wQz3m") });
    window->BitBtn2->click();
    EXPECT_EQ(scripted->prompts(),
        (QStringList { QStringLiteral("Senha inicial do usuário master:"),
            QStringLiteral("Confirme a senha do usuário master:") }));
    EXPECT_EQ(firstLines(), QStringList { QStringLiteral("Tabelas criadas com sucesso.") });
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"),
                  QStringLiteral("Tp6#wQz3m")),
        QStringLiteral("master|master|pwd|1|-|-|-|-|-;"));
    // The window must be usable again after the run, here and after the mismatch below.
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(SetupWindowTest, MismatchedSuperuserPasswordsCreateNothing)
{
    const QString dir = newLocation();
    window->tbldir->setText(dir);
    window->tblpwd->setText(QStringLiteral("pw"));
    // The two entries differ in their last character alone, so a comparison of length or beginning
    // would not catch it.
    scripted->answerInputs({ QStringLiteral("Tp6#wQz3m"), QStringLiteral("Tp6#wQz3n") });
    window->BitBtn2->click();
    EXPECT_EQ(scripted->texts(),
        QStringList { QStringLiteral("As senhas não conferem/The passwords do not match.") });
    // The passwords must be compared before anything is created, or a store would be left behind.
    EXPECT_FALSE(hasStore(dir, QStringLiteral("pw")));
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(SetupWindowTest, SettingGivesTheSuperuserPassword)
{
    const QString dir = newLocation();
    // The window already exists here, so the test passes just if the setting is read at the click
    // and not while the window is built.
    setSuperuserSetting(QStringLiteral("fr0mSett#9q"));
    EXPECT_EQ(TfSetupUsers::InitialSuperuserPassword(), QStringLiteral("fr0mSett#9q"));
    window->tbldir->setText(dir);
    window->tblpwd->setText(QStringLiteral("pw"));
    window->BitBtn2->click();
    EXPECT_TRUE(scripted->prompts().isEmpty());
    EXPECT_EQ(firstLines(), QStringList { QStringLiteral("Tabelas criadas com sucesso.") });
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"),
                  QStringLiteral("fr0mSett#9q")),
        QStringLiteral("master|master|pwd|1|-|-|-|-|-;"));
}

TEST_F(SetupWindowTest, EmptyBoxesGiveTheirMessages)
{
    const QString dir = newLocation();
    // With neither box filled, the first click gives one message, so the directory is checked
    // first and the check stops there. The second click shows that a password of blanks counts as
    // missing.
    window->BitBtn2->click();
    window->tbldir->setText(dir);
    window->tblpwd->setText(QStringLiteral("  "));
    window->BitBtn2->click();
    EXPECT_EQ(scripted->texts(),
        (QStringList { QStringLiteral("Falta diretório/Missing Directory."),
            QStringLiteral("Falta Password/Missing Password.") }));
}

TEST_F(SetupWindowTest, SairClosesTheWindow)
{
    if (TestLocation::onServer())
        GTEST_SKIP() << "the window's own controls";
    window->show();
    // Without this, a window that was never shown would pass the last check.
    ASSERT_TRUE(window->isVisible());
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
