// The administration window driven by keys: which control a key reaches,
// which command it runs, and where the focus goes.

#include "tests/admin/adminfixture.h"
#include "platform/dbctrls/dbedit.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

class KeyboardTest : public AdminFixture
{
protected:
    void showWindow()
    {
        prepare();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        scripted->clear();
    }
};

// Regression: Enter in a field of the user data page pressed "Mudar senha",
// the dialog's automatic default button, and asked for a new password.
TEST_F(KeyboardTest, EnterInAFieldPressesNoButton)
{
    addUser(QStringLiteral("ana"));
    showWindow();
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    window->sbChangeUserDataClick();
    for (QWidget *field : {static_cast<QWidget *>(window->DBEdit1),
                           static_cast<QWidget *>(window->DBEdit2)}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    EXPECT_TRUE(scripted->prompts().isEmpty()) << qPrintable(scripted->prompts().join('|'));
    EXPECT_TRUE(scripted->texts().isEmpty()) << qPrintable(scripted->texts().join('|'));
    EXPECT_TRUE(window->isVisible());
}

} // namespace
