#ifndef OSTREL_COMPONENT_USERRIGHTS_H
#define OSTREL_COMPONENT_USERRIGHTS_H

#include <QHash>
#include <QString>
#include <memory>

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
    // With captions, the registry's captions are read too (the access page
    // finds a node's registry row by name and caption); the login needs
    // names only.
    enum class Registry { Names, NamesAndCaptions };
    explicit TUserRights(Registry registry = Registry::Names);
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

    // The registry as read: MENU_ID by name (0 when not registered); with
    // captions, 0 also when the registered caption is another.
    int menuId(const QString &menuName) const { return m_menuIds.value(menuName, 0); }
    int menuId(const QString &menuName, const QString &caption) const;
    const QHash<QString, int> &menuIds() const { return m_menuIds; }
    // The user's row for a MENU_ID: whether there is one, and what it says.
    bool hasRow(int menuId) const { return m_authorized.contains(menuId); }
    bool authorized(int menuId) const { return m_authorized.value(menuId, false); }
    // A row stored after the load (the access page adds missing ones): it
    // counts as a read one would, after any row read before it.
    void noteRow(int menuId, bool authorized);

private:
    bool m_withCaptions;
    QHash<QString, int> m_menuIds;
    QHash<QString, QString> m_captions; // by name, when read
    QHash<int, bool> m_authorized;
};

#endif
