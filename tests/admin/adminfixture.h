#ifndef OSTREL_TESTS_ADMIN_ADMINFIXTURE_H
#define OSTREL_TESTS_ADMIN_ADMINFIXTURE_H

#include "admin/accesstree.h"
#include "admin/usersadministration.h"
#include "tests/support/modulefixture.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <memory>

// The data module open on a fresh store, a host menu bar to build menus on
// and an administration window over the module.
class AdminFixture : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        menuBar = std::make_unique<QMenuBar>();
        window = std::make_unique<TUsersAdministration>();
        UsersAdministration = window.get();
    }

    void TearDown() override
    {
        window.reset();
        menuBar.reset();
        ModuleFixture::TearDown();
    }

    // --- Menus as a host builds them: QMenus and QActions with names. ---

    QMenu *addMenu(const QString &name, const QString &text)
    {
        auto *menu = new QMenu(text, menuBar.get());
        menu->setObjectName(name);
        menuBar->addMenu(menu);
        return menu;
    }
    static QMenu *addSubMenu(QMenu *parent, const QString &name, const QString &text)
    {
        auto *menu = new QMenu(text, parent);
        menu->setObjectName(name);
        parent->addMenu(menu);
        return menu;
    }
    static QAction *addItem(QMenu *menu, const QString &name, const QString &text)
    {
        auto *action = new QAction(text, menu);
        action->setObjectName(name);
        menu->addAction(action);
        return action;
    }
    // A top-level item without a submenu.
    QAction *addBarItem(const QString &name, const QString &text)
    {
        auto *action = new QAction(text, menuBar.get());
        action->setObjectName(name);
        menuBar->addAction(action);
        return action;
    }

    // Synchronises the registry and builds the tree, without the modal loop.
    void prepare() { window->Prepare(menuBar.get()); }

    // --- The store as one string. ---

    // "id:name=caption" per registry row, by MENU_ID, joined by " ".
    QString registry()
    {
        QMap<int, QString> rows;
        odb::Table *t = module->tblProgs;
        for (t->first(); !t->eof(); t->next()) {
            const int id = t->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
            rows.insert(id, QStringLiteral("%1:%2=%3")
                                .arg(id)
                                .arg(t->fieldByName(QStringLiteral("MENU_NAME"))->asString(),
                                     t->fieldByName(QStringLiteral("MENU_CAPTION"))->asString()));
        }
        return QStringList(rows.values()).join(QLatin1Char(' '));
    }

    // "owner/menu=value" of every rights row of one table, in row order;
    // value is 1, 0 or "-" for empty.
    QString rights(odb::Table *t, const QString &ownerField)
    {
        QStringList rows;
        for (t->first(); !t->eof(); t->next()) {
            odb::Field *authorized = t->fieldByName(QStringLiteral("AUTHORIZED"));
            rows.append(QStringLiteral("%1/%2=%3")
                            .arg(t->fieldByName(ownerField)->asInteger())
                            .arg(t->fieldByName(QStringLiteral("MENU_ID"))->asInteger())
                            .arg(authorized->isNull() ? QStringLiteral("-")
                                                      : QString::number(authorized->asBoolean())));
        }
        return rows.join(QLatin1Char(' '));
    }
    QString userRights() { return rights(module->tblUAccess, QStringLiteral("USER_ID")); }
    QString profileRights() { return rights(module->tblPAccess, QStringLiteral("PROF_ID")); }

    // Rights of one owner only, as "menu=value" joined by " ".
    QString rightsOf(odb::Table *t, const QString &ownerField, int owner)
    {
        QStringList rows;
        for (t->first(); !t->eof(); t->next()) {
            if (t->fieldByName(ownerField)->asInteger() != owner)
                continue;
            odb::Field *authorized = t->fieldByName(QStringLiteral("AUTHORIZED"));
            rows.append(QStringLiteral("%1=%2")
                            .arg(t->fieldByName(QStringLiteral("MENU_ID"))->asInteger())
                            .arg(authorized->isNull() ? QStringLiteral("-")
                                                      : QString::number(authorized->asBoolean())));
        }
        return rows.join(QLatin1Char(' '));
    }
    QString userRightsOf(int userId)
    {
        return rightsOf(module->tblUAccess, QStringLiteral("USER_ID"), userId);
    }
    QString profileRightsOf(int profId)
    {
        return rightsOf(module->tblPAccess, QStringLiteral("PROF_ID"), profId);
    }

    QString tree() const { return window->MenuItems->toText(); }

    // The node whose text is text (the first in pre-order).
    QTreeWidgetItem *node(const QString &text) const
    {
        for (QTreeWidgetItem *item : window->MenuItems->nodes()) {
            if (item->text(0) == text)
                return item;
        }
        ADD_FAILURE() << "no node " << qPrintable(text);
        return nullptr;
    }

    std::unique_ptr<QMenuBar> menuBar;
    std::unique_ptr<TUsersAdministration> window;
};

#endif
