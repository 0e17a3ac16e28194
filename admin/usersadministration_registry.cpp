// The menu-item registry and the access tree: Call brings progs.DB in step
// with the host's menu and mirrors the menu's enabled, visible part in the
// tree.

#include "admin/usersadministration.h"

#include "admin/accesstree.h"
#include "admin/rightsexplainer.h"
#include "admin/menucaption.h"
#include "admin/storetransaction.h"
#include "platform/db/textfit.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "store/securityclock.h"
#include "texts/catalog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QSet>
#include <memory>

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
    return odb::fitText(text, size);
}

QString registryName(const QAction *action)
{
    return fitted(MenuItemName(action), "MENU_NAME");
}

QString registryCaption(const QAction *action)
{
    return fitted(CleanMenuCaption(action->text()), "MENU_CAPTION");
}

// Every item of the menu, for the progress of the synchronisation.
int countItems(const QList<QAction *> &actions)
{
    int count = 0;
    for (const QAction *action : actions)
        count += 1 + (action->menu() ? countItems(action->menu()->actions()) : 0);
    return count;
}

} // namespace

// The progress of one synchronisation: nothing for the first second, then
// a progress dialog. Before the dialog shows, a step costs no event
// processing, so short runs behave exactly as without it.
class TRegistryProgress
{
public:
    TRegistryProgress(QWidget *window, int total)
        : m_window(window), m_total(total), m_start(SecurityClock::now())
    {
    }
    void step()
    {
        ++m_done;
        if (!m_dialog && m_start.msecsTo(SecurityClock::now()) < 1000)
            return;
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(Catalog::text(40131), QString(), 0,
                                                         m_total, m_window);
            m_dialog->setObjectName(QStringLiteral("RegistryProgress"));
            m_dialog->setWindowModality(Qt::WindowModal);
            m_dialog->setMinimumDuration(0);
        }
        m_dialog->setValue(qMin(m_done, m_total));
    }

private:
    QWidget *m_window;
    int m_total;
    int m_done = 0;
    QDateTime m_start; // SecurityClock: tests move it on instead of waiting
    std::unique_ptr<QProgressDialog> m_dialog;
};

// The registry work of one opening (every new item with its rights rows,
// changed captions, pruning) is stored in one transaction: on a first
// opening that is some hundred thousand rights rows, which one commit
// stores in a fraction of the time of a commit per item. It is stored whole
// or not at all, as each item is; after a failure the tree is left empty.
// A large registry takes a while the first time: a busy cursor at once, and
// a progress dialog once it has taken longer than a second.
void TUsersAdministration::Prepare(QMenuBar *menu)
{
    Q_ASSERT(menu);
    const BusyCursor busy;
    TRegistryProgress progress(this, countItems(menu->actions()));
    m_progress = &progress;
    struct Done {
        TUsersAdministration *window;
        ~Done() { window->m_progress = nullptr; }
    } done{this};

    PurgeAudit();
    const QStringList before = RegistryNames();
    QStringList kept;
    MenuItems->clear();
    m_storedStates.clear();
    odb::Table *progs = Users->tblProgs;
    try {
        RunInTransaction(progs, {progs}, [&] {
            BuildTree(menu, kept);
            PruneRegistry(kept);
        });
    } catch (...) {
        MenuItems->clear();
        m_storedStates.clear();
        throw;
    }
    RecordRegistryChange(before);
    MenuItems->expandAll();
    RightsExplainer->setMenu(menu);
}

void TUsersAdministration::StepProgress()
{
    if (m_progress)
        m_progress->step();
}

void TUsersAdministration::BuildTree(QMenuBar *menu, QStringList &kept)
{
    QTreeWidgetItem *root = MenuItems->addNode(nullptr, Catalog::text(40077), QString(),
                                               TAccessTree::Neutral);

    // The top level has no separator test: every enabled, visible item is
    // registered, whatever its caption.
    for (QAction *action : menu->actions()) {
        const QString name = registryName(action);
        if (name.isEmpty()) {
            // Never registered: its rights would be shared by every item
            // without a name. Its sub-items are visited as below a
            // disabled item.
            if (action->menu())
                WalkItems(action->menu()->actions(), nullptr, kept);
            continue;
        }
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
        if (name.isEmpty() && !action->isSeparator() && action->text() != QLatin1String("-")) {
            // Never registered: its rights would be shared by every item
            // without a name. Its sub-items are visited as below a
            // disabled item.
            if (action->menu())
                WalkItems(action->menu()->actions(), nullptr, kept);
            continue;
        }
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

// Registers an item: its registry row and the rights rows of every user
// and every profile. REQUIRES: inside Prepare's transaction, which stores
// them whole or not at all (a savepoint per item would journal every page
// the item's rows touch a second time).
void TUsersAdministration::RegisterItem(const QString &name, const QString &caption)
{
    StepProgress();
    odb::Table *progs = Users->tblProgs;
    odb::Field *menuCaption = progs->fieldByName(QStringLiteral("MENU_CAPTION"));

    if (progs->locate(QStringLiteral("MENU_NAME"), {name}, odb::Table::CaseInsensitive)) {
        if (menuCaption->asString() != caption) {
            progs->edit();
            menuCaption->setAsString(caption);
            progs->post();
        }
        return;
    }

    // The rights rows come from two statements of the data module bound to
    // the registry's current row, the new item: one row per user and one
    // per profile, in the order of their keys, all not authorized.
    progs->append();
    progs->fieldByName(QStringLiteral("MENU_NAME"))->setAsString(name);
    menuCaption->setAsString(caption);
    progs->post();
    Users->InsProgToUAccess->execSql();
    Users->InsProgToPAccess->execSql();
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
