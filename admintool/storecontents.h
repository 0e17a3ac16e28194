#ifndef OSTREL_ADMINTOOL_STORECONTENTS_H
#define OSTREL_ADMINTOOL_STORECONTENTS_H

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// The rows of the security tables that the tool's commands work on, read
// whole under one read transaction (passwords and history excepted: no
// command shows or moves them).
struct TStoreContents {
    struct User {
        QString name;
        QString realName;
        int id = 0;
        int profileId = 0;
        bool active = false;
        bool expire = false;
        QDate expiration; // null: empty
    };
    struct Profile {
        QString name;
        int id = 0;
        QVariant interval;    // null: empty
        bool mustChange = false;
        QVariant hideDisable; // null: empty
    };
    struct Item {
        QString name;
        QString caption;
        int id = 0;
    };
    struct Right {
        int ownerId = 0;
        int menuId = 0;
        QVariant authorized; // null: empty
    };

    QList<User> users;       // in key order (USER_NAME)
    QList<Profile> profiles; // in key order (PROF_DESCRIPTION)
    QList<Item> items;       // in key order (MENU_NAME)
    QList<Right> userRights;    // uaccess.db, in table order
    QList<Right> profileRights; // paccess.db, in table order

    // Reads everything through the named database.
    static TStoreContents read(const QString &databaseName);

    const User *userById(int id) const;
    const User *userByName(const QString &name) const;
    const Profile *profileById(int id) const;
    const Profile *profileByName(const QString &name) const;
    const Item *itemById(int id) const;
    const Item *itemByName(const QString &name) const;

private:
    // Positions in the lists above, by identifier and by name.
    void index();
    QHash<int, int> m_userById, m_profileById, m_itemById;
    QHash<QString, int> m_userByName, m_profileByName, m_itemByName;
};

#endif
