#ifndef OSTREL_ADMIN_OWNERRIGHTS_H
#define OSTREL_ADMIN_OWNERRIGHTS_H

#include <QList>
#include <QString>

namespace odb {
class Database;
class Table;
}

// One write transaction around a whole new user or new profile: its row and
// all its rights rows are stored together or not at all. Without commit()
// the destructor rolls back.
class OwnerRightsTransaction
{
public:
    explicit OwnerRightsTransaction(odb::Database *database);
    ~OwnerRightsTransaction();
    OwnerRightsTransaction(const OwnerRightsTransaction &) = delete;
    OwnerRightsTransaction &operator=(const OwnerRightsTransaction &) = delete;

    void commit();

private:
    odb::Database *m_database;
    bool m_done = false;
};

// Adds one not-authorized rights row to rights for every registered menu
// item, in registry order: ownerField = ownerId, MENU_ID of the item.
void AddOwnerRights(odb::Table *rights, const QString &ownerField, int ownerId);

// After a failed store: abandons what is still pending in tables and lets
// them read the store again (a rolled-back row is gone).
void AbandonPending(const QList<odb::Table *> &tables);

#endif
