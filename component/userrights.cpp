#include "component/userrights.h"

#include "platform/db/database.h"
#include "platform/db/readtransaction.h"
#include "platform/db/table.h"

TUserRights::TUserRights()
    : m_progs(std::make_unique<odb::Table>()), m_uaccess(std::make_unique<odb::Table>())
{
    m_progs->setTableName(QStringLiteral("progs.DB"));
    m_uaccess->setTableName(QStringLiteral("uaccess.db"));
}

TUserRights::~TUserRights() = default;

void TUserRights::open(const QString &databaseName)
{
    for (odb::Table *table : {m_progs.get(), m_uaccess.get()}) {
        if (table->isOpen() && table->databaseName() == databaseName)
            continue;
        table->close();
        table->setDatabaseName(databaseName);
        table->open();
    }
}

void TUserRights::close()
{
    m_progs->close();
    m_uaccess->close();
}

void TUserRights::load(const QString &databaseName, int userId)
{
    m_menuIds.clear();
    m_authorized.clear();
    open(databaseName);
    // Both walks read under one lock: statement by statement, each would
    // take the lock and check the page cache again. Nothing here writes or
    // waits on the user.
    const odb::ReadTransaction read(m_progs->database()->store());
    odb::Field *menuName = m_progs->fieldByName(QStringLiteral("MENU_NAME"));
    odb::Field *menuId = m_progs->fieldByName(QStringLiteral("MENU_ID"));
    for (m_progs->first(); !m_progs->eof(); m_progs->next())
        m_menuIds.insert(menuName->asString(), menuId->asInteger());

    m_uaccess->setFilter(QStringLiteral("[USER_ID]=%1").arg(userId));
    m_uaccess->setFiltered(true);
    odb::Field *rightMenu = m_uaccess->fieldByName(QStringLiteral("MENU_ID"));
    odb::Field *authorized = m_uaccess->fieldByName(QStringLiteral("AUTHORIZED"));
    for (m_uaccess->first(); !m_uaccess->eof(); m_uaccess->next()) {
        const int id = rightMenu->asInteger();
        if (!m_authorized.contains(id)) // the first row decides
            m_authorized.insert(id, authorized->asBoolean());
    }
}

TUserRights::Right TUserRights::rightOf(const QString &menuName) const
{
    const auto menu = m_menuIds.constFind(menuName);
    if (menu == m_menuIds.constEnd())
        return Right::NotRegistered;
    const auto row = m_authorized.constFind(menu.value());
    if (row == m_authorized.constEnd())
        return Right::NoRow;
    return row.value() ? Right::Allowed : Right::Refused;
}
