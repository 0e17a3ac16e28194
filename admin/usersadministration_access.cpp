// The access page, its layout, captions and handlers: the tree shows the
// rights of the current user or profile of the shown sub-page; toggles stay in
// the tree until Apply writes them.

#include "admin/usersadministration.h"

#include "platform/db/store.h"
#include "store/audittrail.h"

#include "admin/accesstree.h"
#include "admin/lampimages.h"
#include "admin/pagewidgets.h"
#include "admin/rightsexplainer.h"
#include "admin/storetransaction.h"
#include "component/userrights.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QBoxLayout>
#include <QLayout>
#include <QPair>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QVector>

namespace {

QString fieldText(odb::Table *table, const char *field)
{
    return table->fieldByName(QLatin1String(field))->asString();
}

int fieldInt(odb::Table *table, const char *field)
{
    return table->fieldByName(QLatin1String(field))->asInteger();
}

bool hasCurrentRow(odb::Table *table)
{
    return table->isOpen() && !table->isEmpty();
}

// Keeps a table's filter text and switch and puts them back, even when the
// work in between fails.
class FilterKeeper
{
public:
    explicit FilterKeeper(odb::Table *table)
        : m_table(table), m_filter(table->filter()), m_filtered(table->isFiltered()) {}
    ~FilterKeeper()
    {
        // The switch first: changing the text of an unfiltered table does
        // not move it, so the table is re-read once, not twice.
        try {
            m_table->setFiltered(m_filtered);
            m_table->setFilter(m_filter);
        } catch (...) {
            // The kept text was accepted before; nothing to report here.
        }
    }
    FilterKeeper(const FilterKeeper &) = delete;
    FilterKeeper &operator=(const FilterKeeper &) = delete;

private:
    odb::Table *m_table;
    QString m_filter;
    bool m_filtered;
};

// The registry as one walk: MENU_ID by (MENU_NAME, MENU_CAPTION), both
// compared exactly, as the load and the apply find a node's row.
QHash<QPair<QString, QString>, int> registryIds(odb::Table *progs)
{
    QHash<QPair<QString, QString>, int> ids;
    odb::Field *name = progs->fieldByName(QStringLiteral("MENU_NAME"));
    odb::Field *caption = progs->fieldByName(QStringLiteral("MENU_CAPTION"));
    odb::Field *id = progs->fieldByName(QStringLiteral("MENU_ID"));
    for (progs->first(); !progs->eof(); progs->next())
        ids.insert({name->asString(), caption->asString()}, id->asInteger());
    return ids;
}

// The MENU_ID of a node's registry row; 0 (never an identifier) when none.
int registryId(const QHash<QPair<QString, QString>, int> &ids, QTreeWidgetItem *node)
{
    if (!TAccessTree::hasMenuName(node))
        return 0;
    return ids.value({TAccessTree::menuName(node), node->text(0)}, 0);
}

// One owner's rights rows as one walk: AUTHORIZED by MENU_ID (the first row
// of an item counts, as a search would find it). The rights table is
// restricted to the owner only for the walk.
QHash<int, QVariant> ownerRights(odb::Table *rights, const QString &ownerField, int ownerId)
{
    QHash<int, QVariant> result;
    const FilterKeeper keep(rights);
    const QString filter = QStringLiteral("[%1]=%2").arg(ownerField).arg(ownerId);
    if (rights->filter() == filter && rights->isFiltered())
        rights->first();
    rights->setFilter(filter);
    // Switching the filter on moves to the first row of the owner.
    rights->setFiltered(true);
    odb::Field *menuId = rights->fieldByName(QStringLiteral("MENU_ID"));
    odb::Field *authorized = rights->fieldByName(QStringLiteral("AUTHORIZED"));
    for (; !rights->eof(); rights->next()) {
        if (!result.contains(menuId->asInteger()))
            result.insert(menuId->asInteger(), authorized->value());
    }
    return result;
}

} // namespace

using namespace AdminWidgets;

// ---- Layout ----------------------------------------------------------------

void TUsersAdministration::BuildAccessPage()
{
    tsPrograms = named(new QWidget, "tsPrograms");
    PageControl->addTab(tsPrograms, QStringLiteral("tsPrograms"));

    sbApply = commandButton(tsPrograms, "sbApply", "dialog-ok-apply",
                            QStyle::SP_DialogApplyButton);
    sbRestore = commandButton(tsPrograms, "sbRestore", "document-revert",
                              QStyle::SP_DialogResetButton);
    sbRestoreProfile = commandButton(tsPrograms, "sbRestoreProfile", "view-refresh",
                                     QStyle::SP_BrowserReload);
    PanelAboveProgs = titleBar(tsPrograms, "PanelAboveProgs");
    ImageList = named(new TLampImages(this), "ImageList");
    MenuItems = named(new TAccessTree(tsPrograms), "MenuItems");
    MenuItems->setImages(ImageList);
    sbSaveRightsPdf = commandButton(tsPrograms, "sbSaveRightsPdf", "document-save",
                                    QStyle::SP_DialogSaveButton);
    RightsExplainer = new TRightsExplainer(MenuItems, sbSaveRightsPdf, this);

    pcPrograms = named(new QTabWidget(tsPrograms), "pcPrograms");
    tsAccessUsers = named(new QWidget, "tsAccessUsers");
    pcPrograms->addTab(tsAccessUsers, QStringLiteral("tsAccessUsers"));
    DBGridAccessUsers = grid(tsAccessUsers, "DBGridAccessUsers", Users->dsUsers,
                             {QStringLiteral("USER_NAME"), QStringLiteral("PROFILE")});
    (new QVBoxLayout(tsAccessUsers))->addWidget(DBGridAccessUsers);
    tsAccessProfiles = named(new QWidget, "tsAccessProfiles");
    pcPrograms->addTab(tsAccessProfiles, QStringLiteral("tsAccessProfiles"));
    DBGridAccessProfiles = grid(tsAccessProfiles, "DBGridAccessProfiles", Users->dsProfiles,
                                {QStringLiteral("PROF_DESCRIPTION")});
    (new QVBoxLayout(tsAccessProfiles))->addWidget(DBGridAccessProfiles);

    // The legend: each lamp with the name of its state.
    AccessLegend = named(new QWidget(tsPrograms), "AccessLegend");
    auto *legend = new QHBoxLayout(AccessLegend);
    legend->setContentsMargins(2, 0, 2, 0);
    auto legendEntry = [&](int state, const char *name) {
        auto *lamp = new QLabel(AccessLegend);
        lamp->setObjectName(QLatin1String(name) + QStringLiteral("Lamp"));
        lamp->setPixmap(ImageList->icon(state).pixmap(16, 16));
        auto *text = named(new QLabel(AccessLegend), name);
        legend->addWidget(lamp);
        legend->addWidget(text);
        legend->addSpacing(10);
        return text;
    };
    lblLegendAuthorized = legendEntry(TAccessTree::Authorized, "lblLegendAuthorized");
    lblLegendNotAuthorized = legendEntry(TAccessTree::NotAuthorized, "lblLegendNotAuthorized");
    lblLegendNeutral = legendEntry(TAccessTree::Neutral, "lblLegendNeutral");
    legend->addStretch(1);

    auto *left = new QVBoxLayout;
    left->addLayout(commandBar({sbApply, sbRestore, sbRestoreProfile}));
    left->addWidget(PanelAboveProgs);
    left->addWidget(MenuItems, 1);
    left->addWidget(AccessLegend);
    auto *page = new QHBoxLayout(tsPrograms);
    // The owner lists get room for a name and a profile side by side
    // without a scroll bar, in either catalog and style.
    page->addLayout(left, 3);
    // The report is the shown user's: its button sits under the owner
    // lists, where it leaves the tree's side its width.
    auto *right = new QVBoxLayout;
    right->addWidget(pcPrograms, 1);
    right->addWidget(sbSaveRightsPdf, 0, Qt::AlignRight);
    page->addLayout(right, 2);
    pcPrograms->setMinimumWidth(pcPrograms->fontMetrics().averageCharWidth() * 28);
}

void TUsersAdministration::FitOwnerLists()
{
    QWidget *shown = pcPrograms->currentWidget();
    if (!shown || !tsPrograms->isVisible())
        return;
    // What lies around a list inside the page control: its frame, the tab
    // page's margins.
    const QMargins margins = shown->layout()->contentsMargins();
    const int around = pcPrograms->width() - shown->width() + margins.left() + margins.right();
    int needed = pcPrograms->tabBar()->sizeHint().width() + around;
    for (DBGrid *grid : {DBGridAccessUsers, DBGridAccessProfiles})
        needed = qMax(needed, grid->contentWidth() + around);
    // The tree keeps the larger part of the page, and its side what it
    // needs (the legend with the report's button whole); values longer
    // than that scroll instead.
    auto *page = static_cast<QBoxLayout *>(tsPrograms->layout());
    const QMargins pageMargins = page->contentsMargins();
    const int treeSide = page->itemAt(0)->minimumSize().width();
    const int room = tsPrograms->width() - treeSide - page->spacing() - pageMargins.left()
        - pageMargins.right();
    const int least = pcPrograms->fontMetrics().averageCharWidth() * 28;
    const int most = qMin(tsPrograms->width() * 45 / 100, room);
    pcPrograms->setMinimumWidth(qMax(least, qMin(needed, most)));
}

// Slots run through guarded(): no exception crosses the event loop.
#define OSTREL_SLOT(handler) [this] { guarded([this] { handler(); }); }

void TUsersAdministration::WireAccessPage()
{
    connect(sbApply, &QToolButton::clicked, this, OSTREL_SLOT(sbApplyClick));
    connect(sbRestore, &QToolButton::clicked, this, OSTREL_SLOT(sbRestoreClick));
    connect(sbRestoreProfile, &QToolButton::clicked, this, OSTREL_SLOT(sbRestoreProfileClick));
    connect(pcPrograms, &QTabWidget::currentChanged, this, OSTREL_SLOT(pcProgramsChange));
    for (DBGrid *owners : {DBGridAccessUsers, DBGridAccessProfiles})
        connect(owners, &DBGrid::columnsFitted, this, [this] { FitOwnerLists(); });
    connect(MenuItems, &TAccessTree::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos) {
                guarded([&] { MenuItemsMouseDown(button, modifiers, pos); });
            });
    // Space toggles the current node as a press on it does; the root never
    // toggles.
    connect(MenuItems, &TAccessTree::togglePressed, this, [this](QTreeWidgetItem *node) {
        guarded([&] {
            if (node->parent())
                ToggleNode(node);
        });
    });
}

#undef OSTREL_SLOT

void TUsersAdministration::SetAccessCaptions()
{
    using Catalog::text;
    PageControl->setTabText(PageControl->indexOf(tsPrograms), text(40077));
    pcPrograms->setTabText(pcPrograms->indexOf(tsAccessUsers), text(40078));
    DBGridAccessUsers->setColumnTitle(0, text(40079));
    DBGridAccessUsers->setColumnTitle(1, text(40080));
    pcPrograms->setTabText(pcPrograms->indexOf(tsAccessProfiles), text(40081));
    DBGridAccessProfiles->setColumnTitle(0, text(40082));
    sbApply->setText(text(40083));
    sbRestore->setText(text(40086));
    sbRestoreProfile->setText(text(40089));
    RightsExplainer->setTexts();
    lblLegendAuthorized->setText(text(40126));
    lblLegendNotAuthorized->setText(text(40127));
    lblLegendNeutral->setText(text(40128));
    // The report's button is never cut: the owner lists give way first.
    sbSaveRightsPdf->setMinimumWidth(sbSaveRightsPdf->sizeHint().width());
    // Each lamp of the legend is named as its state, for assistive tools.
    for (QLabel *legend : {lblLegendAuthorized, lblLegendNotAuthorized, lblLegendNeutral}) {
        if (auto *lamp = AccessLegend->findChild<QLabel *>(legend->objectName() + QStringLiteral("Lamp")))
            lamp->setAccessibleName(legend->text());
    }
    // The tree's column is named even though its header is not shown.
    MenuItems->setHeaderLabels({text(40650)});
    MenuItems->refreshHints();
    ShowRightsState();
}

// ---- Connection of DataChange ----------------------------------------------

odb::DataSource *TUsersAdministration::ConnectedSource() const
{
    return m_connectedSource;
}

void TUsersAdministration::ConnectDataChange(odb::DataSource *source)
{
    if (m_connectedSource == source)
        return;
    DisconnectDataChange();
    m_dataChange = connect(source, &odb::DataSource::dataChanged, this,
                           [this, source](odb::Field *field) {
                               guarded([&] { DataChange(source, field); });
                           });
    m_connectedSource = source;
}

void TUsersAdministration::DisconnectDataChange()
{
    disconnect(m_dataChange);
    m_dataChange = {};
    m_connectedSource = nullptr;
}

// ---- Page steps --------------------------------------------------------------

void TUsersAdministration::tsProgramsEnter()
{
    ConnectDataChange(Users->dsUsers);
    pcProgramsChange();
}

void TUsersAdministration::tsProgramsExit()
{
    DisconnectDataChange();
}

void TUsersAdministration::pcProgramsChange()
{
    using Catalog::text;
    odb::DataSource *source =
        pcPrograms->currentWidget() == tsAccessUsers ? Users->dsUsers : Users->dsProfiles;
    ConnectDataChange(source);
    DataChange(source);
    // The sub-page shown now: a kept question may have brought the other
    // one back.
    if (pcPrograms->currentWidget() == tsAccessUsers) {
        sbRestoreProfile->setText(text(40089));
        sbApply->setToolTip(text(40084));
        sbRestore->setToolTip(text(40087));
        sbRestoreProfile->setToolTip(text(40090));
    } else {
        sbRestoreProfile->setText(text(40091));
        sbRestoreProfile->setToolTip(text(40092));
        sbRestore->setToolTip(text(40088));
        sbApply->setToolTip(text(40085));
    }
}

void TUsersAdministration::DataChange(odb::DataSource *Sender, odb::Field *)
{
    odb::Table *table = Sender ? Sender->dataSet() : nullptr;
    const bool users = table == Users->tblUsers;
    if (!users && table != Users->tblProfiles)
        return;
    // An empty list has no current owner: the tree shows nobody's rights
    // and no rights row is made up for an owner that does not exist.
    if (!hasCurrentRow(table)) {
        m_treeOwnerTable = nullptr;
        m_treeOwnerName.clear();
        PanelAboveProgs->setText(QStringLiteral(" "));
        ClearRights();
        RightsExplainer->showUser(QString());
        return;
    }
    const int id = fieldInt(table, users ? "USER_ID" : "PROF_ID");
    if (m_treeOwnerTable && IsRightsModified()) {
        // The same owner again (its row was read again): the toggles stay.
        if (table == m_treeOwnerTable && id == m_treeOwnerId) {
            ShowRightsState();
            return;
        }
        if (!SettleUnappliedRights())
            return;
    }
    m_treeOwnerTable = table;
    m_treeOwnerId = id;
    m_treeOwnerName = fieldText(table, users ? "USER_NAME" : "PROF_DESCRIPTION");
    ShowRightsState();
    if (users) {
        LoadUserRights(id);
        RightsExplainer->showUser(m_treeOwnerName, m_loadedUserRights);
    } else {
        LoadProfileRights(id);
        RightsExplainer->showUser(QString());
    }
}

// ---- Unapplied toggles ---------------------------------------------------------

bool TUsersAdministration::IsRightsModified() const
{
    const QList<QTreeWidgetItem *> nodes = MenuItems->nodes();
    if (nodes.size() != m_storedStates.size())
        return false;
    for (int i = 0; i < nodes.size(); ++i) {
        if (TAccessTree::state(nodes.at(i)) != m_storedStates.at(i))
            return true;
    }
    return false;
}

void TUsersAdministration::KeepStoredRights()
{
    m_storedStates.clear();
    for (const QTreeWidgetItem *node : MenuItems->nodes())
        m_storedStates.append(TAccessTree::state(node));
    ShowRightsState();
}

void TUsersAdministration::ShowRightsState()
{
    const bool modified = m_treeOwnerTable && IsRightsModified();
    sbApply->setEnabled(modified);
    sbRestore->setEnabled(modified);
    if (!m_treeOwnerTable)
        return;
    const int title = m_treeOwnerTable == Users->tblUsers ? 40093 : 40094;
    QString line = QLatin1Char(' ') + Catalog::format(title, m_treeOwnerName);
    if (modified)
        line += QStringLiteral(" \u2022 ") + Catalog::text(40129);
    PanelAboveProgs->setText(line);
}

bool TUsersAdministration::SettleUnappliedRights()
{
    odb::Table *owner = m_treeOwnerTable;
    const bool users = owner == Users->tblUsers;
    const MessageButton answer = dialogs().messageBox(
        MessageKind::Warning, Catalog::format(40130, m_treeOwnerName), MbYes | MbNo | MbCancel);
    if (answer == MbYes) {
        const BusyCursor busy;
        if (users)
            ApplyRights(Users->tblUAccess, QStringLiteral("USER_ID"), m_treeOwnerId);
        else
            ApplyRights(Users->tblPAccess, QStringLiteral("PROF_ID"), m_treeOwnerId);
        KeepStoredRights();
        return true;
    }
    if (answer == MbNo)
        return true;

    // Cancel: back to the owner the tree shows, on its own sub-page. Moving
    // there reaches DataChange again, which keeps the toggles of the same
    // owner.
    ShowPage(pcPrograms, users ? tsAccessUsers : tsAccessProfiles);
    ConnectDataChange(users ? Users->dsUsers : Users->dsProfiles);
    owner->locate(users ? QStringLiteral("USER_ID") : QStringLiteral("PROF_ID"), {m_treeOwnerId});
    ShowRightsState();
    return false;
}

bool TUsersAdministration::SettleRightsBeforeClose()
{
    if (!m_treeOwnerTable || !IsRightsModified())
        return true;
    if (SettleUnappliedRights())
        return true;
    // Kept: the administrator sees the toggles the question was about.
    if (PageControl->currentWidget() != tsPrograms)
        PageControl->setCurrentWidget(tsPrograms);
    return false;
}

// ---- Loading -----------------------------------------------------------------

void TUsersAdministration::ClearRights()
{
    for (QTreeWidgetItem *node : MenuItems->nodes())
        MenuItems->setState(node, TAccessTree::Neutral);
    MenuItems->viewport()->update();
    KeepStoredRights();
}

// A user's missing rights row is added (not authorized) so that Apply has a
// row to write; the rows added by one load commit together.
void TUsersAdministration::LoadUserRights(int userId)
{
    LoadRights(Users->tblUAccess, QStringLiteral("USER_ID"), userId, true);
}

// A profile's missing rights row is not added: the node stays neutral and
// Apply passes over it.
void TUsersAdministration::LoadProfileRights(int profileId)
{
    LoadRights(Users->tblPAccess, QStringLiteral("PROF_ID"), profileId, false);
}

void TUsersAdministration::LoadRights(odb::Table *rights, const QString &ownerField, int ownerId,
                                      bool addMissing)
{
    const QList<QTreeWidgetItem *> nodes = MenuItems->nodes();
    QVector<int> states(nodes.size(), TAccessTree::Neutral);
    // A user's rows are read by the login's own reader (two statements),
    // and the explanation of the user's rights reuses them; a profile's by
    // walks of the registry and of its rights table.
    const bool user = rights == Users->tblUAccess;
    std::shared_ptr<TUserRights> userRights;
    m_loadedUserRights.reset();

    // Decide every state first and show them only once the added rows are
    // stored: a failed load leaves the tree as it was.
    RunInTransaction(rights, {rights}, [&] {
        QHash<QPair<QString, QString>, int> ids;
        QHash<int, QVariant> owned;
        if (user) {
            userRights = std::make_shared<TUserRights>(TUserRights::Registry::NamesAndCaptions);
            userRights->load(rights->databaseName(), ownerId);
        } else {
            ids = registryIds(Users->tblProgs);
            owned = ownerRights(rights, ownerField, ownerId);
        }
        // The node's registry row: found by name and caption, both exact.
        const auto menuIdOf = [&](QTreeWidgetItem *node) {
            if (!user)
                return registryId(ids, node);
            if (!TAccessTree::hasMenuName(node))
                return 0;
            return userRights->menuId(TAccessTree::menuName(node), node->text(0));
        };
        for (int i = 1; i < nodes.size(); ++i) {
            const int menuId = menuIdOf(nodes.at(i));
            if (menuId == 0)
                continue;
            const auto row = owned.constFind(menuId);
            if (user ? userRights->hasRow(menuId) : row != owned.constEnd()) {
                const bool authorized = user ? userRights->authorized(menuId) : row->toBool();
                states[i] = authorized ? TAccessTree::Authorized : TAccessTree::NotAuthorized;
            } else if (addMissing) {
                rights->append();
                rights->fieldByName(ownerField)->setAsInteger(ownerId);
                rights->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menuId);
                rights->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(false);
                rights->post();
                if (user)
                    userRights->noteRow(menuId, false);
                states[i] = TAccessTree::NotAuthorized;
            }
        }
    });
    m_loadedUserRights = userRights;
    for (int i = 1; i < nodes.size(); ++i)
        MenuItems->setState(nodes.at(i), states.at(i));
    MenuItems->viewport()->update();
    KeepStoredRights();
}

// ---- Toggle ------------------------------------------------------------------

void TUsersAdministration::MenuItemsMouseDown(Qt::MouseButton, Qt::KeyboardModifiers,
                                              const QPoint &pos)
{
    // Every button acts alike: the tree selects the node under the pointer
    // for any button before the press reaches here.
    if (!MenuItems->isOnImageOrText(pos))
        return;
    QTreeWidgetItem *selected = MenuItems->currentItem();
    if (!selected || !selected->parent())
        return;
    ToggleNode(selected);
}

void TUsersAdministration::ToggleNode(QTreeWidgetItem *node)
{
    const int state = TAccessTree::state(node);
    if (state == TAccessTree::Authorized)
        MenuItems->setState(node, TAccessTree::NotAuthorized);
    else if (state == TAccessTree::NotAuthorized)
        MenuItems->setState(node, TAccessTree::Authorized);

    // Upward: a parent is authorized as soon as one child is (or a neutral
    // child is pressed); it becomes not authorized when no child is.
    for (QTreeWidgetItem *child = node; child->parent(); child = child->parent()) {
        QTreeWidgetItem *parent = child->parent();
        if (TAccessTree::state(child) == TAccessTree::NotAuthorized) {
            bool anyAuthorized = false;
            for (int i = 0; i < parent->childCount() && !anyAuthorized; ++i)
                anyAuthorized = TAccessTree::state(parent->child(i)) == TAccessTree::Authorized;
            if (!anyAuthorized)
                MenuItems->setState(parent, TAccessTree::NotAuthorized);
        } else {
            MenuItems->setState(parent, TAccessTree::Authorized);
        }
    }

    // Downward: refusing a branch refuses its whole subtree; authorizing it
    // leaves the children as they were.
    if (node->childCount() > 0 && TAccessTree::state(node) == TAccessTree::NotAuthorized) {
        QList<QTreeWidgetItem *> pending{node};
        while (!pending.isEmpty()) {
            QTreeWidgetItem *item = pending.takeLast();
            for (int i = 0; i < item->childCount(); ++i) {
                MenuItems->setState(item->child(i), TAccessTree::NotAuthorized);
                pending.append(item->child(i));
            }
        }
    }

    if (QTreeWidgetItem *root = MenuItems->topLevelItem(0))
        MenuItems->setState(root, TAccessTree::Neutral);
    MenuItems->viewport()->update();
    ShowRightsState();
}

// ---- Buttons -----------------------------------------------------------------

void TUsersAdministration::sbApplyClick()
{
    const BusyCursor busy;
    if (pcPrograms->currentWidget() == tsAccessUsers) {
        if (hasCurrentRow(Users->tblUsers)) {
            ApplyRights(Users->tblUAccess, QStringLiteral("USER_ID"),
                        fieldInt(Users->tblUsers, "USER_ID"));
            RightsExplainer->showUser(fieldText(Users->tblUsers, "USER_NAME"));
        }
    } else if (hasCurrentRow(Users->tblProfiles)) {
        ApplyRights(Users->tblPAccess, QStringLiteral("PROF_ID"),
                    fieldInt(Users->tblProfiles, "PROF_ID"));
    }
    MenuItems->viewport()->update();
    KeepStoredRights();
}

// Writes the tree into the owner's existing rights rows, all of them or
// none: a failure leaves the owner's rights as they were. Nodes without a
// registry row or a rights row are passed over; no row is added.
void TUsersAdministration::ApplyRights(odb::Table *rights, const QString &ownerField, int ownerId)
{
    const QString key = ownerField + QStringLiteral(";MENU_ID");
    odb::Field *authorized = rights->fieldByName(QStringLiteral("AUTHORIZED"));
    const QList<QTreeWidgetItem *> nodes = MenuItems->nodes();
    int changed = 0;
    RunInTransaction(rights, {rights}, [&] {
        const auto ids = registryIds(Users->tblProgs);
        const QHash<int, QVariant> owned = ownerRights(rights, ownerField, ownerId);
        for (int i = 1; i < nodes.size(); ++i) {
            const int menuId = registryId(ids, nodes.at(i));
            const auto row = owned.constFind(menuId);
            if (menuId == 0 || row == owned.constEnd())
                continue;
            const bool value = TAccessTree::state(nodes.at(i)) == TAccessTree::Authorized;
            // A row that already holds the value is left alone; an empty
            // one is written, so every applied row holds true or false.
            if (row->isValid() && !row->isNull() && row->toBool() == value)
                continue;
            if (!rights->locate(key, {ownerId, menuId}))
                continue;
            rights->edit();
            authorized->setAsBoolean(value);
            rights->post();
            ++changed;
        }
        // Whose rights and how many changed, in the same transaction.
        const bool user = ownerField == QLatin1String("USER_ID");
        const QString owner = user
            ? Users->tblUsers->fieldByName(QStringLiteral("USER_NAME"))->asString()
            : Users->tblProfiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString();
        AuditTrail::RecordChange(rights->database()->store(), AuditTrail::Kind::RightsApplied,
            QStringLiteral("%1 %2: %3 changed")
                .arg(user ? QStringLiteral("user") : QStringLiteral("profile"), owner)
                .arg(changed));
    });
}

void TUsersAdministration::sbRestoreClick()
{
    const BusyCursor busy;
    // Restoring drops the toggles on purpose: no question.
    m_treeOwnerTable = nullptr;
    DataChange(pcPrograms->currentWidget() == tsAccessUsers ? Users->dsUsers
                                                             : Users->dsProfiles);
}

void TUsersAdministration::sbRestoreProfileClick()
{
    odb::Table *profiles = Users->tblProfiles;
    odb::Table *users = Users->tblUsers;
    if (!hasCurrentRow(profiles))
        return;
    const BusyCursor busy;
    if (pcPrograms->currentWidget() == tsAccessUsers) {
        if (!hasCurrentRow(users))
            return;
        Users->UpdateUFromProfile->execSql();
        LoadUserRights(fieldInt(users, "USER_ID"));
        RightsExplainer->showUser(fieldText(users, "USER_NAME"), m_loadedUserRights);
        return;
    }

    // Every user of the profile, the superuser included: this restriction
    // takes the place of the one that hides the superuser. The kept filter
    // comes back whatever happens; the users are updated all or none.
    const int profileId = fieldInt(profiles, "PROF_ID");
    const FilterKeeper keep(users);
    RunInTransaction(users, {users}, [&] {
        users->setFilter(QStringLiteral("[PROFILE_ID]=%1").arg(profileId));
        users->setFiltered(true);
        for (users->first(); !users->eof(); users->next())
            Users->UpdateUFromProfile->execSql();
    });
}
