/*
 * Drives the real login dialog with keys and mouse, both alone and through the component's
 * Login(). Login() does not return while its dialog is open, so a LoginScript must exist before
 * the call: its timer fires inside the dialog's loop, finds the dialog through uLogin and runs the
 * test's steps on it. A rejected attempt brings up a new dialog, and the script runs again for
 * that one. The tests then compare the result of Login(), the number of dialogs shown, the
 * messages and the user record.
 */
#include "componentfixture.h"

#include "texts/catalog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Runs script once on the login dialog when it shows, from inside its loop.
class LoginScript : public QObject
{
public:
    // Starts polling at once and goes on until the object is destroyed, so the script's lifetime
    // decides which dialogs it serves. The lambdas passed in capture by reference and run while
    // Login() is still on the stack.
    explicit LoginScript(std::function<void(TLogin &)> script) : m_script(std::move(script))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            TLogin *d = uLogin;
            // The timer keeps firing while the script itself runs the event loop. The property
            // marks this dialog as served, so the script is not entered twice; a fresh dialog does
            // not carry it and is served in its turn.
            if (!d || !d->isVisible() || d->property("scripted").toBool())
                return;
            // Set before the wait for activation below, which already lets the timer fire again.
            d->setProperty("scripted", true);
            ++shown;
            // A script that fails to close the dialog must not hang the test.
            QTimer::singleShot(5000, d, [d] {
                // The dialog is the context object of this single shot, so closing and destroying
                // it in time cancels the call.
                ADD_FAILURE() << "login dialog left open";
                d->reject();
            });
            // Key events and focus checks depend on the active window. If it does not become
            // active, the failure is recorded but the script still runs, so that the dialog gets
            // closed.
            d->activateWindow();
            if (!QTest::qWaitForWindowActive(d)) {
                ADD_FAILURE() << "login dialog not active";
            }
            m_script(*d);
        });
        m_timer.start();
    }
    // Counts dialogs, not timer ticks: 2 means that the login asked a second time.
    int shown = 0;

private:
    std::function<void(TLogin &)> m_script;
    QTimer m_timer;
};

} // namespace

class LoginDialogTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        makeComponent();
    }
};

TEST_F(LoginDialogTest, LayoutNamesAndCaptions)
{
    // Built directly and not shown, so no modal loop starts and no script is needed.
    TLogin dialog;
    EXPECT_EQ(dialog.size(), QSize(238, 138));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Acesso ao Sistema"));
    EXPECT_EQ(dialog.lblUserName->text(), QStringLiteral("Digite seu nome de &usuário:"));
    EXPECT_EQ(dialog.lblPassword->text(), QStringLiteral("Digite sua &senha:"));
    EXPECT_EQ(dialog.OKBtn->text(), QStringLiteral("Ok"));
    EXPECT_EQ(dialog.CancelBtn->text(), QStringLiteral("Cancelar"));
    // The buddy is what lets the & in the caption work: Alt+U leads to the name and Alt+S to the
    // password.
    EXPECT_EQ(dialog.lblUserName->buddy(), dialog.Usuario);
    EXPECT_EQ(dialog.lblPassword->buddy(), dialog.Senha);
    EXPECT_EQ(dialog.Senha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Usuario->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.Usuario->maxLength(), 32767); // no limit of its own
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Looks the widgets up by object name, which is separate from the member names used above.
    for (const char *name : {"Panel1", "Panel3", "lblUserName", "Usuario", "lblPassword", "Senha",
                             "OKBtn", "CancelBtn"})
        EXPECT_NE(dialog.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(nextTabStop(dialog.Usuario), dialog.Senha);
    EXPECT_EQ(nextTabStop(dialog.Senha), dialog.OKBtn);
    EXPECT_EQ(nextTabStop(dialog.OKBtn), dialog.CancelBtn);
}

TEST_F(LoginDialogTest, NameEnterPasswordEnterLogsIn)
{
    LoginScript script([&](TLogin &d) {
        EXPECT_EQ(QApplication::focusWidget(), d.Usuario);
        QTest::keyClicks(d.Usuario, QStringLiteral("master"));
        // Return in the name field must move on to the password and not accept a dialog that is
        // half filled in.
        QTest::keyClick(d.Usuario, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), d.Senha);
        QTest::keyClicks(d.Senha, store->masterPassword());
        QTest::keyClick(d.Senha, Qt::Key_Return); // the focus reaches OKBtn
    });
    EXPECT_TRUE(component->Login());
    EXPECT_EQ(script.shown, 1);
    EXPECT_EQ(component->User()->UserName, QStringLiteral("master"));
    // The global pointer must be null again, since LoginScript takes any non-null value for a
    // dialog that it may use.
    EXPECT_EQ(uLogin, nullptr);
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(LoginDialogTest, WrongPasswordShowsAFreshDialog)
{
    int round = 0;
    LoginScript script([&](TLogin &d) {
        ++round;
        EXPECT_TRUE(d.Usuario->text().isEmpty()); // each attempt starts empty
        QTest::keyClicks(d.Usuario, QStringLiteral("master"));
        QTest::keyClick(d.Usuario, Qt::Key_Tab);
        // The first round fails on the password and the second gives the right one. That makes two
        // dialogs and a single message, 40002.
        QTest::keyClicks(d.Senha, round == 1 ? QStringLiteral("wrong") : store->masterPassword());
        QTest::keyClick(d.Senha, Qt::Key_Tab); // Tab onto OKBtn accepts too
    });
    EXPECT_TRUE(component->Login());
    EXPECT_EQ(script.shown, 2);
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(40002)));
}

TEST_F(LoginDialogTest, EscapeAndEmptyFieldsCancel)
{
    {
        // The blocks end the life of each script before the next is made; otherwise the older
        // timer could serve the next dialog with the wrong steps.
        LoginScript script([](TLogin &d) {
            QTest::keyClicks(d.Usuario, QStringLiteral("master"));
            QTest::keyClick(d.Usuario, Qt::Key_Escape);
        });
        EXPECT_FALSE(component->Login());
        EXPECT_EQ(script.shown, 1);
    }
    {
        // Enter in the empty name, Enter in the empty password: accepted
        // with both empty, which ends the login as a cancellation.
        LoginScript script([](TLogin &d) {
            QTest::keyClick(d.Usuario, Qt::Key_Return);
            QTest::keyClick(d.Senha, Qt::Key_Return);
        });
        EXPECT_FALSE(component->Login());
        EXPECT_EQ(script.shown, 1);
    }
    {
        LoginScript script([](TLogin &d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); });
        EXPECT_FALSE(component->Login());
    }
    // None of the three ways out counts as a failed attempt, so there is no message and no user is
    // recorded.
    EXPECT_TRUE(scripted->messages().isEmpty());
    EXPECT_TRUE(component->User()->UserName.isEmpty());
}

TEST_F(LoginDialogTest, ClickOnOkAccepts)
{
    LoginScript script([&](TLogin &d) {
        // The fields are filled without key events, so the click on the button is what accepts the
        // dialog.
        d.Usuario->setText(QStringLiteral("master"));
        d.Senha->setText(store->masterPassword());
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(component->Login());
}

// Regression: every activation moved the focus to the user name, so coming
// back from another application in the middle of the password sent the rest
// of it into the name. Only the first activation does.
TEST_F(LoginDialogTest, OnlyTheFirstActivationMovesTheFocusToTheUserName)
{
    TLogin dialog;
    dialog.show();
    QEvent activate(QEvent::WindowActivate);
    // Sent by hand, so the result does not depend on when the window system activates the window.
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_EQ(dialog.focusWidget(), dialog.Usuario);

    dialog.Usuario->setText(QStringLiteral("ana"));
    dialog.Senha->setFocus();
    // Stands for a password typed halfway when the user leaves for another application.
    dialog.Senha->setText(QStringLiteral("se"));
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&dialog, &deactivate);
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_EQ(dialog.focusWidget(), dialog.Senha);
    // Moving the focus into the name could also have selected its text, and the next key would
    // then replace it.
    EXPECT_FALSE(dialog.Usuario->hasSelectedText());
    dialog.reject();
}
