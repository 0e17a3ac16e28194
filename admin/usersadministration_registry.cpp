// The menu-item registry and the access tree: Call brings progs.DB in step
// with the host's menu and mirrors the menu's enabled, visible part in the
// tree.

#include "admin/usersadministration.h"

#include "admin/accesstree.h"
#include "admin/rightsexplainer.h"
#include "admin/menucaption.h"
#include "admin/storetransaction.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace {

// Names are compared without regard to case when registering and pruning.
QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}

// Names and captions as the registry stores them: cut to the field's size,
// so that the kept names, the node data and the stored row always agree.
QString fitted(const QString &text, const char *field)
{
    const int size = Users->tblProgs->fieldByName(QLatin1String(field))->size();
    return size > 0 ? text.left(size) : text;
}

QString registryName(const QAction *action)
{
    return fitted(MenuItemName(action), "MENU_NAME");
}

QString registryCaption(const QAction *action)
{
    return fitted(CleanMenuCaption(action->text()), "MENU_CAPTION");
}

} // namespace

void TUsersAdministration::Prepare(QMenuBar *menu)
{
    Q_ASSERT(menu);
    QStringList kept;
    MenuItems->clear();
    BuildTree(menu, kept);
    PruneRegistry(kept);
    MenuItems->expandAll();
    RightsExplainer->setMenu(menu);
}

void TUsersAdministration::BuildTree(QMenuBar *menu, QStringList &kept)
{
    QTreeWidgetItem *root = MenuItems->addNode(nullptr, Catalog::text(40077), QString(),
                                               TAccessTree::Neutral);

    // The top level has no separator test: every enabled, visible item is
    // registered, whatever its caption.
    for (QAction *action : menu->actions()) {
        const QString name = registryName(action);
        if (!action->isEnabled() || !action->isVisible()) {
            kept.append(name);
            if (action->menu())
                WalkItems(action->menu()->actions(), nullptr, kept);
            continue;
        }
        const QString caption = registryCaption(action);
        RegisterItem(name, caption);
        kept.append(name);
        QTreeWidgetItem *node =
            MenuItems->addNode(root, caption, name, TAccessTree::NotAuthorized);
        if (action->menu())
            WalkItems(action->menu()->actions(), node, kept);
    }
}

// Items below a disabled or hidden item are still visited: skipped ones
// keep their names, enabled and visible ones are registered as usual (rows,
// rights and captions stay current). They get no node, though: parent is
// nullptr below such an item. The login leaves the whole subtree of a
// disabled item alone, so their rights have no effect while it stays
// disabled, and a node outside the root's subtree could never be toggled;
// their rights become editable at the first opening that finds the item
// enabled and visible.
void TUsersAdministration::WalkItems(const QList<QAction *> &actions, QTreeWidgetItem *parent,
                                     QStringList &kept)
{
    for (QAction *action : actions) {
        const QString name = registryName(action);
        if (!action->isEnabled() || !action->isVisible()) {
            kept.append(name);
            if (action->menu())
                WalkItems(action->menu()->actions(), nullptr, kept);
            continue;
        }
        if (action->isSeparator() || action->text() == QLatin1String("-"))
            continue;
        const QString caption = registryCaption(action);
        RegisterItem(name, caption);
        kept.append(name);
        QTreeWidgetItem *node =
            parent ? MenuItems->addNode(parent, caption, name, TAccessTree::NotAuthorized)
                   : nullptr;
        if (action->menu())
            WalkItems(action->menu()->actions(), node, kept);
    }
}

// One item is registered whole or not at all: its registry row and the
// rights rows of every user and every profile commit together, so a
// failure never leaves an item that only some users have rights rows for.
void TUsersAdministration::RegisterItem(const QString &name, const QString &caption)
{
    odb::Table *progs = Users->tblProgs;
    odb::Field *menuCaption = progs->fieldByName(QStringLiteral("MENU_CAPTION"));

    if (progs->locate(QStringLiteral("MENU_NAME"), {name}, odb::Table::CaseInsensitive)) {
        if (menuCaption->asString() != caption) {
            RunInTransaction(progs, {progs}, [&] {
                progs->edit();
                menuCaption->setAsString(caption);
                progs->post();
            });
        }
        return;
    }

    // The rights rows come from two statements of the data module bound to
    // the registry's current row, the new item: one row per user and one
    // per profile, in the order of their keys, all not authorized.
    RunInTransaction(progs, {progs}, [&] {
        progs->append();
        progs->fieldByName(QStringLiteral("MENU_NAME"))->setAsString(name);
        menuCaption->setAsString(caption);
        progs->post();
        Users->InsProgToUAccess->execSql();
        Users->InsProgToPAccess->execSql();
    });
}

// Rows of items the walk did not meet go, with their rights (the data
// module's cascade); the others stay as they are.
void TUsersAdministration::PruneRegistry(const QStringList &kept)
{
    QSet<QString> keys;
    for (const QString &name : kept)
        keys.insert(nameKey(name));

    odb::Table *progs = Users->tblProgs;
    odb::Field *menuName = progs->fieldByName(QStringLiteral("MENU_NAME"));
    progs->first();
    while (!progs->eof()) {
        if (keys.contains(nameKey(menuName->asString())))
            progs->next();
        else
            progs->remove();
    }
}
