#ifndef OSTREL_STORE_DMOSTREL_H
#define OSTREL_STORE_DMOSTREL_H

#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QObject>

// The data module: the one place where the six security tables are open,
// with their data sources, persistent fields, statements and the event
// handlers that carry the data rules.
class TUsers : public QObject
{
    Q_OBJECT
public:
    explicit TUsers(QObject *parent = nullptr);
    ~TUsers() override;

    // Binds the six tables to the named database (design value "dbUsers1").
    void setDatabaseName(const QString &name);

    odb::Table *tblUsers;
    odb::Table *tblProfiles;
    odb::Table *tblProgs;
    odb::Table *tblHistory;
    odb::Table *tblUAccess;
    odb::Table *tblPAccess;

    odb::DataSource *dsUsers;
    odb::DataSource *dsProfiles;
    odb::DataSource *dsProgs;
    odb::DataSource *dsHistory;
    odb::DataSource *dsUAccess;
    odb::DataSource *dsPAccess;

    odb::Query *GenerateId;
    odb::Query *ProfNull;
    odb::Query *DelUserFromUAccess;
    odb::Query *DelProgsFromUAccess;
    odb::Query *DelProfsFromPAccess;
    odb::Query *DelProgsFromPAccess;
    odb::Query *DelUHistory;
    odb::Query *UpdateUFromProfile;
    // The rights rows of a newly registered menu item (the current row of
    // dsProgs): one not-authorized row per user, in the users' key order,
    // and one per profile, in the profiles' key order.
    odb::Query *InsProgToUAccess;
    odb::Query *InsProgToPAccess;

private:
    // Event handlers (see dmOstrel.cpp).
    void UsersCreate();
    void tblUsersAfterOpen(odb::Table &table);
    void tblUsersBeforeEdit(odb::Table &table);
    void tblUsersBeforePost(odb::Table &table);
    void tblUsersAfterWrite(odb::Table &table);
    void tblUsersAfterPost(odb::Table &table);
    void tblUsersBeforeDelete(odb::Table &table);
    void tblUsersAfterDelete(odb::Table &table);
    void tblUsersCalcFields(odb::Table &table);
    void tblProfilesAfterOpen(odb::Table &table);
    void tblProfilesAfterInsert(odb::Table &table);
    void tblProfilesBeforePost(odb::Table &table);
    void tblProfilesBeforeDelete(odb::Table &table);
    void tblProfilesAfterDelete(odb::Table &table);
    void tblProfilesCalcFields(odb::Table &table);
    void tblProgsBeforePost(odb::Table &table);
    void tblProgsBeforeDelete(odb::Table &table);

    int OldProfileId = 0;
};

// The package's one data module instance (set by the component).
extern TUsers *Users;

#endif
