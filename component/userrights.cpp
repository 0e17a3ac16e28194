#include "component/userrights.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/readtransaction.h"
#include "platform/db/session.h"
#include "platform/db/store.h"

TUserRights::TUserRights(Registry registry)
    : m_withCaptions(registry == Registry::NamesAndCaptions)
{
}

TUserRights::~TUserRights() = default;

void TUserRights::close()
{
    m_menuIds.clear();
    m_captions.clear();
    m_authorized.clear();
}

void TUserRights::load(const QString &databaseName, int userId)
{
    close();
    odb::Database *database = odb::Session::instance().findDatabase(databaseName);
    if (!database || !database->isConnected())
        throw odb::EDBEngineError(odb::NotFound,
                                  QStringLiteral("Database %1 is not connected").arg(databaseName));
    odb::Store &store = database->store();
    // Both statements read under one lock, so the registry and the rights
    // are of the same moment. Nothing here writes or waits on the user.
    const odb::ReadTransaction read(store);
    odb::Statement registry(store, m_withCaptions
            ? QStringLiteral("SELECT MENU_NAME, MENU_ID, MENU_CAPTION FROM Progs")
            : QStringLiteral("SELECT MENU_NAME, MENU_ID FROM Progs"));
    // Numbers are read as numbers, not through a variant: a large
    // registry makes this loop a login's largest part.
    while (registry.step()) {
        const QString name = registry.value(0, odb::FieldType::String).toString();
        m_menuIds.insert(name, int(registry.int64(1)));
        if (m_withCaptions)
            m_captions.insert(name, registry.value(2, odb::FieldType::String).toString());
    }
    // Table order (rowid) decides which of an item's rows comes first.
    odb::Statement rights(store, QStringLiteral(
        "SELECT MENU_ID, AUTHORIZED FROM UAccess WHERE USER_ID = ?1 ORDER BY rowid"));
    rights.bindAll({userId});
    while (rights.step()) {
        const int id = int(rights.int64(0));
        if (!m_authorized.contains(id)) // the first row decides
            m_authorized.insert(id, rights.value(1, odb::FieldType::Boolean).toBool());
    }
}

TUserRights::Right TUserRights::rightOf(const QString &menuName) const
{
    // As AccessToMenu: an item without a name is never granted.
    if (menuName.isEmpty())
        return Right::NotRegistered;
    const auto menu = m_menuIds.constFind(menuName);
    if (menu == m_menuIds.constEnd())
        return Right::NotRegistered;
    const auto row = m_authorized.constFind(menu.value());
    if (row == m_authorized.constEnd())
        return Right::NoRow;
    return row.value() ? Right::Allowed : Right::Refused;
}

int TUserRights::menuId(const QString &menuName, const QString &caption) const
{
    const auto menu = m_menuIds.constFind(menuName);
    if (menu == m_menuIds.constEnd() || m_captions.value(menuName) != caption)
        return 0;
    return menu.value();
}

void TUserRights::noteRow(int menuId, bool authorized)
{
    if (!m_authorized.contains(menuId)) // an earlier row still decides
        m_authorized.insert(menuId, authorized);
}
