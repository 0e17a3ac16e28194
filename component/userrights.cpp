#include "component/userrights.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/readtransaction.h"
#include "platform/db/session.h"
#include "platform/db/store.h"

TUserRights::TUserRights()
    : m_registry(std::make_unique<odb::Query>()), m_rights(std::make_unique<odb::Query>())
{
    m_registry->setSql({QStringLiteral("SELECT MENU_NAME, MENU_ID FROM Progs")});
    // Table order (rowid) decides which of an item's rows comes first.
    m_rights->setSql({QStringLiteral("SELECT MENU_ID, AUTHORIZED FROM UAccess"),
                      QStringLiteral("WHERE USER_ID = :USER_ID ORDER BY rowid")});
}

TUserRights::~TUserRights() = default;

void TUserRights::close()
{
    m_registry->close();
    m_rights->close();
}

void TUserRights::load(const QString &databaseName, int userId)
{
    m_menuIds.clear();
    m_authorized.clear();
    odb::Database *database = odb::Session::instance().findDatabase(databaseName);
    if (!database || !database->isConnected())
        throw odb::EDBEngineError(odb::NotFound,
                                  QStringLiteral("Database %1 is not connected").arg(databaseName));
    m_registry->setDatabaseName(databaseName);
    m_rights->setDatabaseName(databaseName);
    m_rights->setParamValue(QStringLiteral("USER_ID"), userId);
    // Both statements read under one lock, so the registry and the rights
    // are of the same moment. Nothing here writes or waits on the user.
    const odb::ReadTransaction read(database->store());
    m_registry->forEachRow([this](const QVariantList &row) {
        const QVariant id = odb::toFieldType(row[1], odb::FieldType::Integer);
        m_menuIds.insert(odb::toFieldType(row[0], odb::FieldType::String).toString(), id.toInt());
    });
    m_rights->forEachRow([this](const QVariantList &row) {
        const int id = odb::toFieldType(row[0], odb::FieldType::Integer).toInt();
        if (!m_authorized.contains(id)) // the first row decides
            m_authorized.insert(id, odb::toFieldType(row[1], odb::FieldType::Boolean).toBool());
    });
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
