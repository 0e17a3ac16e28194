// The administration window as assistive tools read it through Qt's
// accessibility interface: names, states and descriptions of its controls
// and of the access tree's nodes.

#include "tests/admin/adminfixture.h"
#include "texts/catalog.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

class AccessibilityTest : public AdminFixture
{
protected:
    void showWindow()
    {
        prepare();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }

    // The accessible cell of the tree's node whose caption is text.
    QAccessibleInterface *cell(const QString &text)
    {
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(window->MenuItems);
        QAccessibleTableInterface *table = tree ? tree->tableInterface() : nullptr;
        if (!table)
            return nullptr;
        for (int row = 0; row < table->rowCount(); ++row) {
            QAccessibleInterface *c = table->cellAt(row, 0);
            if (c && c->text(QAccessible::Name) == text)
                return c;
        }
        return nullptr;
    }
    // "checked", "unchecked" or "mixed", as a checkable item tells it.
    static QString checkText(QAccessibleInterface *iface)
    {
        const QAccessible::State state = iface->state();
        if (!state.checkable)
            return QStringLiteral("not checkable");
        if (state.checkStateMixed)
            return QStringLiteral("mixed");
        return state.checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
    }
};

// Regression: a node exposed its caption and nothing else; the legend's
// lamps had no names. (The offscreen platform has no accessibility bridge,
// so the state-change event a toggle sends is not seen here.)
TEST_F(AccessibilityTest, TreeNodesTellTheirStateAndReasonAndTheLegendNamesItsLamps)
{
    addUser(QStringLiteral("ana"));
    QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
    addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
    addItem(file, QStringLiteral("mAbrir"), QStringLiteral("&Abrir"));
    showWindow();
    window->PageControl->setCurrentWidget(window->tsPrograms);
    QApplication::processEvents();

    const struct {
        const char *node;
        const char *check;
    } before[] = {
        {"Controle de Acessos", "not checkable"},
        {"Arquivo", "unchecked"},
        {"Novo", "unchecked"},
    };
    for (const auto &c : before) {
        SCOPED_TRACE(c.node);
        QAccessibleInterface *node = cell(QLatin1String(c.node));
        ASSERT_TRUE(node);
        EXPECT_EQ(checkText(node), QLatin1String(c.check));
        EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());
    }

    window->MenuItems->setFocus();
    window->MenuItems->setCurrentItem(node(QStringLiteral("Novo")));
    QTest::keyClick(window->MenuItems, Qt::Key_Space);
    EXPECT_EQ(checkText(cell(QStringLiteral("Novo"))), QStringLiteral("checked"));
    EXPECT_EQ(checkText(cell(QStringLiteral("Arquivo"))), QStringLiteral("checked"));
    // The description is the reason shown in the node's tip.
    EXPECT_EQ(cell(QStringLiteral("Novo"))->text(QAccessible::Description),
              node(QStringLiteral("Novo"))->toolTip(0));
    for (QLabel *legend : {window->lblLegendAuthorized, window->lblLegendNotAuthorized,
                           window->lblLegendNeutral}) {
        auto *lamp = window->AccessLegend->findChild<QLabel *>(legend->objectName() + "Lamp");
        ASSERT_TRUE(lamp);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(lamp);
        EXPECT_EQ(iface->text(QAccessible::Name), legend->text());
    }
    // The tree's column has a name, not the number Qt makes up.
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(window->MenuItems);
    EXPECT_EQ(tree->tableInterface()->columnDescription(0), Catalog::text(40650));
}

} // namespace
