#ifndef OSTREL_COMPONENT_USERRIGHTS_H
#define OSTREL_COMPONENT_USERRIGHTS_H

#include <QHash>
#include <QString>
#include <memory>

namespace odb {
class Query;
}

// The rights of one user, read once for a whole menu authorization: the
// registry (menu item name -> MENU_ID) and the user's rights rows (MENU_ID
// -> AUTHORIZED of the first row in table order). allowed() answers exactly
// as a registry lookup followed by a rights lookup would, without a
// statement per menu item. The data module's tables are not moved: the
// rows are read by two statements of this object's own, one for the
// registry and one for the user's rights rows.
class TUserRights
{
public:
    TUserRights();
    ~TUserRights();

    // Reads the registry and userId's rights through the named database.
    void load(const QString &databaseName, int userId);
    // What the registry and the user's rows say of menuName.
    enum class Right { NotRegistered, NoRow, Refused, Allowed };
    Right rightOf(const QString &menuName) const;
    // Registered, with a rights row for the user whose AUTHORIZED is true.
    bool allowed(const QString &menuName) const { return rightOf(menuName) == Right::Allowed; }
    // Lets go of what the last load kept (the directory or the connection changes).
    void close();

private:
    std::unique_ptr<odb::Query> m_registry;
    std::unique_ptr<odb::Query> m_rights;
    QHash<QString, int> m_menuIds;
    QHash<int, bool> m_authorized;
};

#endif
