// The administration window as assistive tools read it through Qt's
// accessibility interface: names, states and descriptions of its controls
// and of the access tree's nodes.

#include "admin/auditpage.h"
#include "admin/passwordpolicypage.h"
#include "admin/sessionspage.h"
#include "tests/admin/adminfixture.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbgrid.h"
#include "store/scrambler.h"
#include "texts/catalog.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QAbstractItemView>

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

// Regression: the window's first focus was an unnamed filler, and the
// access page showed the first user even when the window was opened for
// another one.
TEST_F(AccessibilityTest, OpensOnTheUserItWasOpenedForWithTheFocusOnTheList)
{
    for (const char *name : {"ana", "bia", "caio"})
        addUser(QLatin1String(name));
    addItem(addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo")),
            QStringLiteral("mNovo"), QStringLiteral("&Novo"));
    const struct {
        const char *openedFor;
        const char *shown;
    } cases[] = {{"bia", "bia"}, {"CAIO", "caio"}, {"master", "ana"}, {"", "ana"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.openedFor);
        window = std::make_unique<TUsersAdministration>();
        UsersAdministration = window.get();
        window->OpenedFor = QLatin1String(c.openedFor);
        showWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_EQ(QApplication::focusWidget(), window->DBGridUsers);
        window->PageControl->setCurrentWidget(window->tsPrograms);
        QApplication::processEvents();
        EXPECT_EQ(window->PanelAboveProgs->text(),
                  QLatin1Char(' ') + Catalog::format(40093, QLatin1String(c.shown)));
        window->close();
    }
}

// Regression: the users data page's stored password was read aloud as its
// encoded bytes.
TEST_F(AccessibilityTest, EncodedPasswordIsNamedAndItsTextHidden)
{
    addUser(QStringLiteral("ana"));
    module->tblUsers->edit();
    module->tblUsers->fieldByName(QStringLiteral("USER_PWD"))
        ->setAsString(historyReference(1, QStringLiteral("segredo")));
    module->tblUsers->post();
    showWindow();
    window->sbChangeUserDataClick();
    ASSERT_FALSE(window->DBEdit3->text().isEmpty());
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(window->DBEdit3);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(QAccessible::Name), QString(window->lblUSER_PWD->text()).remove('&'));
    EXPECT_TRUE(field->text(QAccessible::Value).isEmpty());
    EXPECT_EQ(field->textInterface(), nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
}

// What assistive tools would stumble on in the shown page of window, one
// line per fault: a focusable control without a name (a name that is only
// its value does not count, unless a label is related to it as Linux's
// combo boxes do), a checkable tree node without a state, a list that keeps
// the focus on Tab.
QStringList faultsOfShownPage(QWidget *window)
{
    QStringList faults;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *iface = pending.takeFirst();
        if (!iface || !iface->isValid())
            continue;
        const QAccessible::State state = iface->state();
        if (state.invisible)
            continue;
        auto *widget = qobject_cast<QWidget *>(iface->object());
        // A widget whose focus goes to a proxy (a page control's tab bar)
        // is no stop of its own.
        const bool control = widget && widget->isVisible() && widget->isEnabled()
            && widget->focusPolicy() & Qt::TabFocus && !widget->focusProxy();
        if (control) {
            const QString name = iface->text(QAccessible::Name);
            const QString value = iface->text(QAccessible::Value);
            const bool labelled = !iface->relations(QAccessible::Label).isEmpty();
            // Only a control with a value of its own can be named by it (a
            // list's "value" is its name again).
            const QAccessible::Role role = iface->role();
            const bool hasValue = role == QAccessible::ComboBox
                || role == QAccessible::EditableText || role == QAccessible::SpinBox;
            if (!labelled && (name.trimmed().isEmpty() || (hasValue && name == value)))
                faults << QStringLiteral("no name: %1 %2 (\"%3\")")
                              .arg(QLatin1String(widget->metaObject()->className()),
                                   widget->objectName(), name);
            if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
                view->setFocus(Qt::TabFocusReason);
                QTest::keyClick(view, Qt::Key_Tab);
                if (QApplication::focusWidget() == view)
                    faults << QStringLiteral("keeps Tab: ") + widget->objectName();
            }
        }
        if (QAccessibleTableInterface *table = iface->tableInterface()) {
            auto *tree = qobject_cast<TAccessTree *>(iface->object());
            for (int row = 0; tree && row < table->rowCount(); ++row) {
                QAccessibleInterface *cell = table->cellAt(row, 0);
                const QString text = cell->text(QAccessible::Name);
                QTreeWidgetItem *item = nullptr;
                for (QTreeWidgetItem *n : tree->nodes())
                    if (n->text(0) == text)
                        item = n;
                const int nodeState = item ? TAccessTree::state(item) : -1;
                const QAccessible::State cellState = cell->state();
                const bool told = nodeState == TAccessTree::Neutral
                    ? !cell->text(QAccessible::Description).isEmpty()
                    : cellState.checkable
                        && cellState.checked == (nodeState == TAccessTree::Authorized);
                if (!told)
                    faults << QStringLiteral("node without its state: ") + text;
            }
            continue; // cells are not controls of their own
        }
        for (int i = 0; i < iface->childCount(); ++i)
            pending << iface->child(i);
    }
    return faults;
}

// Every page and sub-page of the window, walked as assistive tools read
// it.
TEST_F(AccessibilityTest, EveryPageNamesItsControlsTellsItsNodesAndLetsTabOut)
{
    const int caixa = addProfile(QStringLiteral("Caixa"));
    addUser(QStringLiteral("ana"), caixa);
    QMenu *file = addMenu(QStringLiteral("mArquivo"), QStringLiteral("&Arquivo"));
    addItem(file, QStringLiteral("mNovo"), QStringLiteral("&Novo"));
    showWindow();
    struct Page {
        QTabWidget *control;
        QWidget *page;
    };
    const Page pages[] = {
        {window->PageControl, window->tsUsers}, {window->pcUsers, window->tsUsersList},
        {window->pcUsers, window->tsUsersData}, {window->PageControl, window->tsProfiles},
        {window->pcProfiles, window->tsProfilesList}, {window->pcProfiles, window->tsProfilesData},
        {window->PageControl, window->tsPrograms}, {window->pcPrograms, window->tsAccessUsers},
        {window->pcPrograms, window->tsAccessProfiles},
        {window->PageControl, window->tsAudit}, {window->PageControl, window->tsPasswordPolicy},
        {window->PageControl, window->tsSessions},
    };
    for (const Page &p : pages) {
        if (!p.page)
            continue;
        SCOPED_TRACE(qPrintable(p.page->objectName()));
        p.control->setCurrentWidget(p.page);
        QApplication::processEvents();
        const QStringList faults = faultsOfShownPage(window.get());
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    }
}

} // namespace
