#include "component/rightsexplanation.h"

#include "component/menuauthorization.h"
#include "component/menuitem.h"
#include "component/menusnapshot.h"
#include "component/menustate.h"
#include "component/ostrelerror.h"
#include "component/userrights.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/readtransaction.h"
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
    : m_databaseName(databaseName), m_userName(userName),
      m_rights(std::make_unique<TUserRights>())
{
    auto users = openTable(databaseName, "users.DB");
    auto profiles = openTable(databaseName, "profiles.DB");
    auto progs = openTable(databaseName, "progs.DB");
    auto paccess = openTable(databaseName, "paccess.db");
    int userId = 0;
    {
        const odb::ReadTransaction read(users->database()->store());
        if (!users->findKey({userName}))
            throw EOstrelError(Catalog::format(40221, userName));
        userId = users->fieldByName(QStringLiteral("USER_ID"))->asInteger();
        m_profileId = users->fieldByName(QStringLiteral("PROFILE_ID"))->asInteger();
        // As the login's HideMenu: only HIDE_DISABLE_MENU = 1 hides, and a
        // user without a profile row sees refused items hidden.
        m_hasProfile = profiles->locate(QStringLiteral("PROF_ID"), {m_profileId});
        m_profileName = Catalog::text(40107);
        if (m_hasProfile) {
            m_profileHides =
                profiles->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->asInteger() == 1;
            m_profileName = profiles->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString();
        }
        QHash<int, QString> names;
        odb::Field *menuName = progs->fieldByName(QStringLiteral("MENU_NAME"));
        odb::Field *menuId = progs->fieldByName(QStringLiteral("MENU_ID"));
        odb::Field *caption = progs->fieldByName(QStringLiteral("MENU_CAPTION"));
        for (progs->first(); !progs->eof(); progs->next()) {
            m_registry.append({menuName->asString(), caption->asString()});
            names.insert(menuId->asInteger(), menuName->asString());
        }
        paccess->setFilter(QStringLiteral("[PROF_ID]=%1").arg(m_profileId));
        paccess->setFiltered(true);
        odb::Field *rightMenu = paccess->fieldByName(QStringLiteral("MENU_ID"));
        odb::Field *authorized = paccess->fieldByName(QStringLiteral("AUTHORIZED"));
        for (paccess->first(); !paccess->eof(); paccess->next()) {
            const QString name = names.value(rightMenu->asInteger());
            if (!name.isEmpty() && !m_profileRights.contains(name)) // the first row decides
                m_profileRights.insert(name, authorized->asBoolean());
        }
    }
    // The same reader the login uses for the user's own rights.
    m_rights->load(databaseName, userId);
}

TRightsExplanation::~TRightsExplanation() = default;

bool TRightsExplanation::isSuperuser() const
{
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
        break;
    }
    return Catalog::text(40119);
}

QString TRightsExplanation::refusalText() const
{
    if (!m_hasProfile)
        return Catalog::text(40207);
    return Catalog::format(m_profileHides ? 40205 : 40206, m_profileName);
}

bool TRightsExplanation::differsFromProfile(const QString &menuName) const
{
    if (m_rights->rightOf(menuName) == TUserRights::Right::NotRegistered)
        return false;
    return m_rights->allowed(menuName) != m_profileRights.value(menuName, false);
}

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
            static const int byRight[] = {40204, 40203, 40202, 40202};
            const int right = static_cast<int>(m_rights->rightOf(MenuItem::name(item)));
            text = joined(Catalog::text(byRight[right]), refusalText());
            break;
        }
        }
        reasons.insert(item, text);
    };
    const bool hides = m_hasProfile ? m_profileHides : true;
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
        void item(QAction *action, int depth, ItemOutcome above)
        {
            TItemRight right;
            right.Name = MenuItem::name(action);
            right.Caption = action->text();
            right.Depth = depth;
            right.Separator = depth > 0 && MenuItem::isSeparator(action);
            right.Reason = reasons.value(action);
            right.Outcome = !state.isVisible(action) ? ItemOutcome::Hidden
                          : !state.isEnabled(action) ? ItemOutcome::Disabled
                                                     : ItemOutcome::Enabled;
            // A menu above that cannot be opened decides for its items.
            if (above == ItemOutcome::Hidden && right.Outcome != ItemOutcome::Hidden) {
                right.Outcome = ItemOutcome::Hidden;
                right.Reason = joined(Catalog::text(40210), right.Reason);
            } else if (above == ItemOutcome::Disabled && right.Outcome == ItemOutcome::Enabled) {
                right.Outcome = ItemOutcome::Disabled;
                right.Reason = joined(Catalog::text(40211), right.Reason);
            }
            out.append(right);
            const ItemOutcome outcome = right.Outcome;
            for (QAction *child : MenuItem::children(action))
                item(child, depth + 1, outcome);
        }
    } walk{state, reasons, out};
    for (QAction *action : MenuItem::topLevel(menu))
        walk.item(action, 0, ItemOutcome::Enabled);
    return out;
}

QList<TItemRight> TRightsExplanation::explainRegistry() const
{
    QMenuBar bar;
    for (const auto &item : m_registry) {
        QAction *action = bar.addAction(item.second);
        action->setObjectName(item.first);
    }
    return explain(&bar, 0);
}
