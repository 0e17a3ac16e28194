/*
 * Checks the dialog service in both its forms: ScriptedDialogs, which answers from queues and
 * records what was asked, and QtDialogs, which opens real Qt dialogs. Code under test reaches the
 * current service through dialogs(), and setDialogService swaps it and hands back the one before,
 * which the fixture uses to restore it. The Qt dialogs block their caller, so those tests queue a
 * callback first that inspects and closes the dialog from inside its event loop. The last tests
 * cover the password style and the watchdog that fails a test whose dialog nobody answers.
 */
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/passwordstyle.h"
#include "platform/dialogs/qtdialogs.h"
#include "platform/dialogs/scripteddialogs.h"
#include "platform/exception.h"
#include "tests/modalwatchdog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QToolButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Installs a ScriptedDialogs for one test and puts the previous service back.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ScriptedDialogs>();
        // The raw pointer is taken before the move, since the service owns the object from then
        // on. It stays valid while the scripted service is installed or held by the test.
        scripted = owned.get();
        previous = setDialogService(std::move(owned));
    }
    // The call returns the scripted service, and dropping that result destroys it.
    void TearDown() override { setDialogService(std::move(previous)); }

    ScriptedDialogs *scripted = nullptr;
    std::unique_ptr<DialogService> previous;
};

TEST_F(DialogsTest, InstalledServiceIsUsedAndReplaceable)
{
    EXPECT_EQ(&dialogs(), scripted);
    auto second = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs *secondPtr = second.get();
    // Ownership of the replaced service comes back to the caller. Keeping it in first leaves
    // scripted valid, so the same object can be installed again at the end, as TearDown expects.
    std::unique_ptr<DialogService> first = setDialogService(std::move(second));
    EXPECT_EQ(first.get(), scripted);
    EXPECT_EQ(&dialogs(), secondPtr);
    // Installing nothing brings back the Qt default.
    std::unique_ptr<DialogService> back = setDialogService(nullptr);
    EXPECT_NE(dynamic_cast<QtDialogs *>(&dialogs()), nullptr);
    setDialogService(std::move(first));
    EXPECT_EQ(&dialogs(), scripted);
}

TEST_F(DialogsTest, MessagesAreRecordedAndAnsweredInOrder)
{
    // Two answers serve the first two boxes; the three boxes after them find the queue empty.
    scripted->answerMessages({MbNo, MbYes});
    EXPECT_EQ(dialogs().messageBox(MessageKind::Confirmation, QStringLiteral("q1"), MbYes | MbNo), MbNo);
    EXPECT_EQ(dialogs().messageBox(MessageKind::Confirmation, QStringLiteral("q2"), MbYes | MbNo), MbYes);
    // Unscripted: the first button of the set.
    EXPECT_EQ(dialogs().messageBox(MessageKind::Information, QStringLiteral("i"), MbOk), MbOk);
    EXPECT_EQ(dialogs().messageBox(MessageKind::Confirmation, QStringLiteral("q3"), MbYes | MbNo), MbYes);
    EXPECT_EQ(dialogs().messageBox(MessageKind::Warning, QStringLiteral("w"), MbNo | MbCancel), MbNo);

    ASSERT_EQ(scripted->messages().size(), 5);
    EXPECT_EQ(scripted->messages()[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(scripted->messages()[0].buttons, MbYes | MbNo);
    EXPECT_EQ(scripted->messages()[2].kind, MessageKind::Information);
    EXPECT_EQ(scripted->messages()[4].kind, MessageKind::Warning);
    EXPECT_EQ(scripted->texts(),
              QStringList({"q1", "q2", "i", "q3", "w"}));
}

TEST_F(DialogsTest, InputBoxesTakeScriptedAnswersAndCancel)
{
    // A nullopt entry stands for the user cancelling, in which case the call returns false and
    // leaves value as it was.
    scripted->answerInputs({QStringLiteral("typed"), std::nullopt});
    QString value = QStringLiteral("start");
    EXPECT_TRUE(dialogs().inputBox(QStringLiteral("c"), QStringLiteral("p1"), value, true));
    EXPECT_EQ(value, QStringLiteral("typed"));
    EXPECT_FALSE(dialogs().inputBox(QStringLiteral("c"), QStringLiteral("p2"), value, false));
    EXPECT_EQ(value, QStringLiteral("typed"));
    // Unscripted input boxes are cancelled.
    EXPECT_FALSE(dialogs().inputBox(QStringLiteral("c"), QStringLiteral("p3"), value, false));
    EXPECT_EQ(scripted->prompts(), QStringList({"p1", "p2", "p3"}));
}

TEST_F(DialogsTest, DirectoryPickerRecordsTheStartAndAnswers)
{
    scripted->answerDirectories({QStringLiteral("/chosen"), std::nullopt});
    QString dir = QStringLiteral("/start");
    EXPECT_TRUE(dialogs().selectDirectory(QStringLiteral("c"), dir));
    EXPECT_EQ(dir, QStringLiteral("/chosen"));
    EXPECT_FALSE(dialogs().selectDirectory(QStringLiteral("c"), dir));
    EXPECT_EQ(dir, QStringLiteral("/chosen"));
    // The second start is "/chosen" because the first answer was written back into dir, and the
    // cancelled call did not change it.
    EXPECT_EQ(scripted->pickerStarts(), QStringList({"/start", "/chosen"}));
}

TEST_F(DialogsTest, BusyCursorRestoresOnException)
{
    try {
        // Both guards are destroyed while the exception unwinds, before the handler runs, so the
        // depth goes from 2 back to 0. busyCount counts how often busy was entered and stays at 2.
        BusyCursor busy;
        BusyCursor nested;
        EXPECT_EQ(scripted->busyDepth(), 2);
        throw Exception(QStringLiteral("boom"));
    } catch (const Exception &) {
    }
    EXPECT_EQ(scripted->busyDepth(), 0);
    EXPECT_EQ(scripted->busyCount(), 2);
}

TEST_F(DialogsTest, GuardedShowsAndSwallowsErrors)
{
    // The result tells whether the function ran through. The three failures give three messages,
    // and the success gives none; a thrown value that is no std::exception gets a fixed text.
    EXPECT_TRUE(guarded([] {}));
    EXPECT_FALSE(guarded([] { throw Exception(QString::fromUtf8("Não abriu")); }));
    EXPECT_FALSE(guarded([] { throw std::runtime_error("plain"); }));
    EXPECT_FALSE(guarded([] { throw 42; }));
    ASSERT_EQ(scripted->messages().size(), 3);
    EXPECT_EQ(scripted->messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(scripted->messages()[0].text, QString::fromUtf8("Não abriu"));
    EXPECT_EQ(scripted->messages()[1].text, QStringLiteral("plain"));
    EXPECT_EQ(scripted->messages()[2].text, QStringLiteral("Unknown error"));
}

TEST_F(DialogsTest, AbortShowsNothing)
{
    // EAbort still makes guarded return false, so the caller knows the work stopped although
    // nothing was shown.
    EXPECT_FALSE(guarded([] { throw EAbort(); }));
    dialogs().showException(EAbort());
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(DialogsTest, ClearForgetsMessagesAndScript)
{
    scripted->answerMessages({MbNo});
    dialogs().messageBox(MessageKind::Warning, QStringLiteral("w"), MbOk);
    // This answer is still queued when clear() runs. Had it survived, the next box would return
    // MbNo instead of its first button, MbYes.
    scripted->answerMessages({MbNo});
    scripted->clear();
    EXPECT_TRUE(scripted->messages().isEmpty());
    EXPECT_EQ(dialogs().messageBox(MessageKind::Confirmation, QStringLiteral("q"), MbYes | MbNo), MbYes);
}

// The Qt service keeps one override cursor for nested busy guards and never
// pops more than it pushed.
TEST(QtDialogsTest, BusyCursorNestsAndRestores)
{
    QtDialogs qt;
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    qt.setBusy(true);
    qt.setBusy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Two calls turned busy on, so the first release must keep the wait cursor and the second
    // removes it.
    qt.setBusy(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    qt.setBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // One release too many: it must be ignored, not remembered against a later setBusy(true).
    qt.setBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDialogsTest, ExceptionTextPrefersTheMessage)
{
    EXPECT_EQ(QtDialogs::exceptionText(Exception(QString::fromUtf8("é"))), QString::fromUtf8("é"));
    EXPECT_EQ(QtDialogs::exceptionText(std::runtime_error("x")), QStringLiteral("x"));
}

} // namespace

namespace {

// Runs check on the modal widget the dialog about to open shows; check
// closes it.
template <typename Widget, typename Check>
void onNextModal(Check check)
{
    // The timer is armed before the dialog opens, but it fires only once an event loop runs, which
    // is the dialog's own. By then the dialog is the active modal widget. Call this just before
    // the blocking call, once for each dialog, as the timer fires a single time.
    QTimer::singleShot(0, [check] {
        auto *widget = qobject_cast<Widget *>(QApplication::activeModalWidget());
        ASSERT_NE(widget, nullptr);
        check(widget);
    });
}

TEST(QtDialogsTest, ConfirmationShowsAQuestionWithYesAndNo)
{
    QtDialogs qt;
    onNextModal<QMessageBox>([](QMessageBox *box) {
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->text(), QStringLiteral("Delete?"));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // The click ends the blocking messageBox call below, which then returns the matching MbNo.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(qt.messageBox(MessageKind::Confirmation, QStringLiteral("Delete?"), MbYes | MbNo), MbNo);
}

TEST(QtDialogsTest, KindsMapToIcons)
{
    struct Case {
        MessageKind kind;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MessageKind::Warning, QMessageBox::Warning},
        {MessageKind::Error, QMessageBox::Critical},
        {MessageKind::Information, QMessageBox::Information},
    };
    QtDialogs qt;
    for (const Case &c : cases) {
        // Each round needs its own callback, queued before the messageBox call that it is to
        // answer.
        onNextModal<QMessageBox>([c](QMessageBox *box) {
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(qt.messageBox(c.kind, QStringLiteral("text"), MbOk), MbOk);
    }
}

TEST(QtDialogsTest, ErrorDisplayShowsTheMessage)
{
    QtDialogs qt;
    onNextModal<QMessageBox>([](QMessageBox *box) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QString::fromUtf8("Não foi possível"));
        box->button(QMessageBox::Ok)->click();
    });
    qt.showException(Exception(QString::fromUtf8("Não foi possível")));
    // An abort returns at once without a box.
    qt.showException(EAbort());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An exception's detail (the engine's own words behind a catalog text) sits
// behind the box's details, not in its text.
TEST(QtDialogsTest, ErrorDisplayKeepsTheDetailForSupport)
{
    QtDialogs qt;
    onNextModal<QMessageBox>([](QMessageBox *box) {
        EXPECT_EQ(box->text(), QString::fromUtf8("Usuário já cadastrado"));
        EXPECT_EQ(box->detailedText(), QStringLiteral("Key violation"));
        box->button(QMessageBox::Ok)->click();
    });
    qt.showException(Exception(QString::fromUtf8("Usuário já cadastrado"),
                               QStringLiteral("Key violation")));

    // The scripted service keeps the detail apart from the text too, so tests can check it without
    // a real box. This one is used directly and not installed.
    ScriptedDialogs scripted;
    scripted.showException(Exception(QStringLiteral("text"), QStringLiteral("detail")));
    ASSERT_EQ(scripted.messages().size(), 1);
    EXPECT_EQ(scripted.messages()[0].detail, QStringLiteral("detail"));
}

// Regression: the directory picker offered "Create New Folder"; it chooses
// an existing folder only.
TEST(QtDialogsTest, DirectoryPickerChoosesExistingFoldersOnly)
{
    QTemporaryDir start;
    QtDialogs qt;
    onNextModal<QFileDialog>([](QFileDialog *picker) {
        EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_TRUE(picker->testOption(QFileDialog::ReadOnly));
        auto *newFolder = picker->findChild<QToolButton *>(QStringLiteral("newFolderButton"));
        // Qt's dialog may have no such button, so absent, disabled and hidden all count as not
        // offered.
        EXPECT_TRUE(!newFolder || !newFolder->isEnabled() || !newFolder->isVisible());
        picker->reject();
    });
    QString dir = start.path();
    EXPECT_FALSE(qt.selectDirectory(QStringLiteral("Pasta"), dir));
    // Rejecting the picker must leave the caller's path as it was.
    EXPECT_EQ(dir, start.path());
}

TEST(QtDialogsTest, MaskedInputBox)
{
    QtDialogs qt;
    onNextModal<QInputDialog>([](QInputDialog *input) {
        EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
        EXPECT_EQ(input->labelText(), QStringLiteral("Password:"));
        // The caller's value is offered as the starting text, and on acceptance the same variable
        // receives the new text.
        EXPECT_EQ(input->textValue(), QStringLiteral("old"));
        input->setTextValue(QStringLiteral("new"));
        input->accept();
    });
    QString value = QStringLiteral("old");
    EXPECT_TRUE(qt.inputBox(QStringLiteral("Title"), QStringLiteral("Password:"), value, true));
    EXPECT_EQ(value, QStringLiteral("new"));

    // The same box without masking, this time rejected: value must still be "new" from the first
    // half, not "ignored".
    onNextModal<QInputDialog>([](QInputDialog *input) {
        EXPECT_EQ(input->textEchoMode(), QLineEdit::Normal);
        input->setTextValue(QStringLiteral("ignored"));
        input->reject();
    });
    EXPECT_FALSE(qt.inputBox(QStringLiteral("Title"), QStringLiteral("Name:"), value, false));
    EXPECT_EQ(value, QStringLiteral("new"));
}

} // namespace

namespace {

// Opens a dialog nobody answers. Without the watchdog it would wait for
// ever; a late timer closes it anyway, so the test fails instead.
void openUnansweredDialog(QDialog *dialog)
{
    // The dialog is the timer's context object, so the timer is dropped if the dialog is destroyed
    // before the 30 seconds are over.
    QTimer::singleShot(30000, dialog, [dialog] { dialog->reject(); });
    dialog->exec();
}

// Puts the watchdog's limit back whatever the test does.
struct ShortWatchdog {
    // Member initialisers run before the constructor's body, so this holds the old limit by the
    // time setLimitMs changes it.
    int saved = ModalWatchdog::limitMs();
    explicit ShortWatchdog(int ms) { ModalWatchdog::setLimitMs(ms); }
    ~ShortWatchdog() { ModalWatchdog::setLimitMs(saved); }
};

} // namespace

// A test that opens a dialog it does not expect fails within the limit and
// goes on, with the dialog closed; the dialogs a test answers are left alone.
// Regression: the password box's proxy had no base and drew in the
// desktop's default style, unlike the name box beside it in a host that set
// another style.
TEST(PasswordStyleTest, MasksInTheApplicationsStyle)
{
    const QString previous = QApplication::style()->objectName();
    // Two styles are tried so that at least one differs from the default; a proxy stuck on the
    // default style would fail under the other.
    for (const char *key : {"Windows", "Fusion"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(QApplication::setStyle(QLatin1String(key)));
        QLineEdit name;
        QLineEdit password;
        TPasswordStyle::apply(&password);
        auto *proxy = qobject_cast<QProxyStyle *>(password.style());
        ASSERT_TRUE(proxy);
        // Class names are compared, not pointers, because the proxy may hold its own instance of
        // the same style.
        EXPECT_STREQ(proxy->baseStyle()->metaObject()->className(),
                     QApplication::style()->metaObject()->className());
        // Equal size hints mean the masked box lines up with a plain one beside it.
        EXPECT_EQ(password.sizeHint(), name.sizeHint());
        EXPECT_EQ(password.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('*'));
        EXPECT_EQ(password.echoMode(), QLineEdit::Password);
    }
    // The application style is shared by later tests, so it is put back from its object name, the
    // key the style factory knows it by. An empty name gives no key, hence Fusion.
    QApplication::setStyle(QStyleFactory::create(previous.isEmpty() ? QStringLiteral("Fusion")
                                                                     : previous));
}

TEST(ModalWatchdogTest, UnansweredDialogFailsTheTestInsteadOfHanging)
{
    // 300 ms is far below the 30 seconds of the fallback in openUnansweredDialog, so it is the
    // watchdog that closes the dialog here.
    const ShortWatchdog watchdog(300);
    static QDialog *unanswered = nullptr;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Unexpected"));
    unanswered = &dialog;
    // The macro expects exactly one non-fatal failure whose text contains the dialog's quoted
    // object name, and keeps that failure from counting against this test.
    EXPECT_NONFATAL_FAILURE(openUnansweredDialog(unanswered), "\"Unexpected\"");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));

    // Answered in time: no failure.
    QDialog answered;
    // 50 ms is well inside the 300 ms limit, so the dialog ends as accepted before the watchdog
    // acts.
    QTimer::singleShot(50, &answered, [&answered] { answered.accept(); });
    EXPECT_EQ(answered.exec(), int(QDialog::Accepted));
}
