/*
 * Works out, without touching the real menu, what each menu item would be for one user after a
 * login, and why. The constructor reads the user, the profile's rows and the user's rights once,
 * and the const methods answer from these. explain runs the login passes on a TMenuState while an
 * observer collects reasons, then walks the menu tree to merge each item's flags with the outcome
 * of the menu above it. explainRegistry feeds the same path with a temporary menu bar built from
 * the registry table.
 */
#include "component/rightsexplanation.h"

#include "component/menuauthorization.h"
#include "component/menuitem.h"
#include "component/menusnapshot.h"
#include "component/menustate.h"
#include "component/ostrelerror.h"
#include "component/userrights.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/readtransaction.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "texts/catalog.h"

#include <QAction>
#include <QHash>
#include <QMenuBar>

using MenuAuthorization::Reason;

namespace {

const QString Superuser = QStringLiteral("master");

std::unique_ptr<odb::Table> openTable(const QString &databaseName, const char *fileName)
{
    auto table = std::make_unique<odb::Table>();
    table->setTableName(QLatin1String(fileName));
    table->setDatabaseName(databaseName);
    table->open();
    return table;
}

// Leaves out the separator when one side is empty: "a" and "b" give "a; b", while "a" and an empty
// text give "a".
QString joined(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + QStringLiteral("; ") + second;
}

} // namespace

TRightsExplanation::TRightsExplanation(const QString &databaseName, const QString &userName)
    : TRightsExplanation(databaseName, userName, nullptr)
{
}

TRightsExplanation::TRightsExplanation(const QString &databaseName, const QString &userName,
                                       std::shared_ptr<const TUserRights> rights,
                                       std::shared_ptr<const TProfileRows> known)
    : m_databaseName(databaseName), m_userName(userName)
{
    // The database must be connected beforehand; it is not opened here.
    odb::Database *database = odb::Session::instance().findDatabase(databaseName);
    if (!database || !database->isConnected())
        throw odb::EDBEngineError(odb::NotFound,
                                  QStringLiteral("Database %1 is not connected").arg(databaseName));
    odb::Store &store = database->store();
    // Every row of one moment; single rows are read as the tables' own
    // searches find them (by key, and by PROF_ID in table order).
    const odb::ReadTransaction read(store);
    int userId = 0;
    int profileId = 0;
    {
        odb::Statement user(store, QStringLiteral("SELECT USER_ID, PROFILE_ID FROM Users"
                                                  " WHERE USER_NAME = ?1 ORDER BY rowid LIMIT 1"));
        user.bindAll({userName});
        if (!user.step())
            throw EOstrelError(Catalog::format(40221, userName));
        userId = user.value(0, odb::FieldType::Integer).toInt();
        profileId = user.value(1, odb::FieldType::Integer).toInt();
    }
    // Read under the lock the statement above took: no commit can come
    // between the mark and the rows.
    const odb::Store::Generation now = store.generation();
    // Both conditions are needed. Rows of profile 3 are no use to a user of profile 4, and rows of
    // the right profile are stale once the store's generation has moved.
    if (known && known->profileId == profileId && known->generation == now)
        m_profile = std::move(known);
    else
        m_profile = readProfile(store, profileId, now);
    m_profileName = m_profile->exists ? m_profile->name : Catalog::text(40107);
    // Rights handed in are taken as they are, so the caller must pass those of this same user.
    if (!rights) {
        // The same reader the login uses for the user's own rights, under
        // the same read lock as the rows above.
        auto own = std::make_shared<TUserRights>();
        own->load(databaseName, userId);
        rights = std::move(own);
    }
    m_rights = std::move(rights);
}

std::shared_ptr<const TProfileRows> TRightsExplanation::readProfile(
    odb::Store &store, int profileId, const odb::Store::Generation &generation)
{
    auto rows = std::make_shared<TProfileRows>();
    rows->profileId = profileId;
    rows->generation = generation;
    // As the login's HideMenu: only HIDE_DISABLE_MENU = 1 hides, and a
    // user without a profile row sees refused items hidden.
    odb::Statement profile(store, QStringLiteral(
        "SELECT HIDE_DISABLE_MENU, PROF_DESCRIPTION FROM Profiles"
        " WHERE PROF_ID = ?1 ORDER BY PROF_DESCRIPTION, rowid LIMIT 1"));
    profile.bindAll({profileId});
    // Without a profile row, hides keeps its default of true and name stays empty; the constructor
    // then puts the catalog's text in its place.
    rows->exists = profile.step();
    if (rows->exists) {
        rows->hides = profile.value(0, odb::FieldType::SmallInt).toInt() == 1;
        rows->name = profile.value(1, odb::FieldType::String).toString();
    }
    // The profile's rows in table order, as a walk of paccess.db finds them.
    odb::Statement rights(store, QStringLiteral(
        "SELECT MENU_ID, AUTHORIZED FROM PAccess WHERE PROF_ID = ?1 ORDER BY rowid"));
    rights.bindAll({profileId});
    while (rights.step()) {
        const int id = rights.value(0, odb::FieldType::Integer).toInt();
        // With rows (7, false) and then (7, true), item 7 stays refused. An item without a row is
        // left out of the hash, and differsFromProfile reads that as refused.
        if (!rows->rights.contains(id)) // the first row decides
            rows->rights.insert(id, rights.value(1, odb::FieldType::Boolean).toBool());
    }
    return rows;
}

TRightsExplanation::~TRightsExplanation() = default;

bool TRightsExplanation::isSuperuser() const
{
    // Compares the name given to the constructor, case included; the profile and the rights rows
    // play no part.
    return m_userName == Superuser;
}

QString TRightsExplanation::outcomeText(ItemOutcome outcome)
{
    switch (outcome) {
    case ItemOutcome::Enabled:
        return Catalog::text(40199);
    case ItemOutcome::Disabled:
        return Catalog::text(40120);
    case ItemOutcome::Hidden:
        // Hidden leaves the switch for the return below, so a value outside the enum also yields a
        // text.
        break;
    }
    return Catalog::text(40119);
}

QString TRightsExplanation::refusalText() const
{
    if (!m_profile->exists)
        return Catalog::text(40207);
    return Catalog::format(m_profile->hides ? 40205 : 40206, m_profileName);
}

bool TRightsExplanation::differsFromProfile(const QString &menuName) const
{
    // One look-up by name (the access page asks for every node): an item
    // without a name or a registry row differs from nothing.
    if (menuName.isEmpty())
        return false;
    const auto menu = m_rights->menuIds().constFind(menuName);
    if (menu == m_rights->menuIds().constEnd())
        return false;
    // A missing profile row counts as false: a user authorized for an item the profile has no row
    // for differs, and one not authorized for it does not.
    return m_rights->authorized(menu.value()) != m_profile->rights.value(menu.value(), false);
}

// The order matters: restore sets the starting flags, authorize applies the rights to them, and
// tidy works on what authorize left. The walk reads the flags only after all three.
QList<TItemRight> TRightsExplanation::explain(QMenuBar *menu, int snapshotCount) const
{
    // The login's passes, on a copy of the flags that is never applied.
    TMenuState state(menu);
    MenuSnapshot::restore(state, menu, snapshotCount);
    QHash<QAction *, QString> reasons;
    const MenuAuthorization::Observer observe = [&](QAction *item, Reason reason) {
        QString text;
        switch (reason) {
        case Reason::HostDisabled: text = Catalog::text(40208); break;
        case Reason::HostHidden: text = Catalog::text(40209); break;
        case Reason::Superuser: text = Catalog::text(40200); break;
        case Reason::Allowed: text = Catalog::text(40201); break;
        case Reason::Separator: text = Catalog::text(40212); break;
        case Reason::SeparatorTidied: text = Catalog::text(40213); break;
        case Reason::RefusedHidden:
        case Reason::RefusedDisabled: {
            // Indexed by the numeric value of what rightOf returns, so the entries must keep that
            // enum's order, and a new enumerator needs an entry here. Values 2 and 3 share one
            // text.
            static const int byRight[] = {40204, 40203, 40202, 40202};
            const int right = static_cast<int>(m_rights->rightOf(MenuItem::name(item)));
            text = joined(Catalog::text(byRight[right]), refusalText());
            break;
        }
        }
        // insert replaces an earlier entry, so when an item is reported twice the later reason
        // stands, such as one from tidy over one from authorize.
        reasons.insert(item, text);
    };
    // The choice between hiding and disabling is made once for the whole profile, so the predicate
    // below ignores the item's name.
    const bool hides = m_profile->hides;
    MenuAuthorization::authorize(
        state, menu, isSuperuser(),
        [this](const QString &name) { return m_rights->allowed(name); },
        [hides](const QString &) { return !hides; }, observe);
    MenuAuthorization::tidy(state, menu, observe);

    QList<TItemRight> out;
    struct Walk {
        const TMenuState &state;
        const QHash<QAction *, QString> &reasons;
        QList<TItemRight> &out;
        // Appends the item before its children, which gives the pre-order result, with Depth
        // telling the nesting.
        void item(QAction *action, int depth, ItemOutcome above)
        {
            TItemRight right;
            right.Name = MenuItem::name(action);
            right.Caption = action->text();
            right.Depth = depth;
            // A separator at the top level is not marked as one.
            right.Separator = depth > 0 && MenuItem::isSeparator(action);
            // An item the observer never reported gets an empty reason, which joined copes with
            // further down.
            right.Reason = reasons.value(action);
            // Visibility is tested first, so an item both invisible and disabled counts as Hidden.
            right.Outcome = !state.isVisible(action) ? ItemOutcome::Hidden
                          : !state.isEnabled(action) ? ItemOutcome::Disabled
                                                     : ItemOutcome::Enabled;
            // A menu above that cannot be opened decides for its items.
            if (above == ItemOutcome::Hidden && right.Outcome != ItemOutcome::Hidden) {
                right.Outcome = ItemOutcome::Hidden;
                right.Reason = joined(Catalog::text(40210), right.Reason);
            } else if (above == ItemOutcome::Disabled && right.Outcome == ItemOutcome::Enabled) {
                // Only an Enabled item is lowered here. One already Disabled or Hidden keeps its
                // own outcome and reason, since the menu above adds nothing to it.
                right.Outcome = ItemOutcome::Disabled;
                right.Reason = joined(Catalog::text(40211), right.Reason);
            }
            out.append(right);
            // The children get the outcome after lowering, not the item's own flags: under a
            // disabled top menu, an enabled submenu becomes Disabled, and so do its enabled items.
            const ItemOutcome outcome = right.Outcome;
            for (QAction *child : MenuItem::children(action))
                item(child, depth + 1, outcome);
        }
    } walk{state, reasons, out};
    // Nothing stands above a top-level item, so it starts from Enabled and keeps its own outcome.
    for (QAction *action : MenuItem::topLevel(menu))
        walk.item(action, 0, ItemOutcome::Enabled);
    return out;
}

QList<TItemRight> TRightsExplanation::explainRegistry() const
{
    // The registry in its own order, with captions, read now.
    auto progs = openTable(m_databaseName, "progs.DB");
    // The bar owns its actions and goes away on return; the result holds only strings and plain
    // values, so it outlives them. The registry is read at each call, while the rights stay those
    // read at construction.
    QMenuBar bar;
    odb::Field *menuName = progs->fieldByName(QStringLiteral("MENU_NAME"));
    odb::Field *caption = progs->fieldByName(QStringLiteral("MENU_CAPTION"));
    for (progs->first(); !progs->eof(); progs->next()) {
        QAction *action = bar.addAction(caption->asString());
        action->setObjectName(menuName->asString());
    }
    // A count of 0 uses no snapshot entries, because these temporary actions have none.
    return explain(&bar, 0);
}
