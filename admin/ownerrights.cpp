/*
 * Writes the rights rows of a new owner and cleans up when storing fails. The transaction starts
 * on construction and rolls back on destruction unless commit() succeeded, so the rows belong
 * between the two; after a failure the touched tables go to AbandonPending.
 */
#include "admin/ownerrights.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"

OwnerRightsTransaction::OwnerRightsTransaction(odb::Database *database)
    : m_database(database)
{
    m_database->startTransaction();
}

OwnerRightsTransaction::~OwnerRightsTransaction()
{
    if (m_done)
        return;
    try {
        m_database->rollback();
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
}

void OwnerRightsTransaction::commit()
{
    // m_done is set only once the commit has returned; if it throws, the destructor still rolls
    // back.
    m_database->commit();
    m_done = true;
}

void AddOwnerRights(odb::Table *rights, const QString &ownerField, int ownerId)
{
    odb::Table *progs = Users->tblProgs;
    // The walk moves the cursor of the shared registry table, so its position is kept and restored
    // afterwards.
    const int keep = progs->recNo();
    for (progs->first(); !progs->eof(); progs->next()) {
        rights->append();
        rights->fieldByName(ownerField)->setAsInteger(ownerId);
        rights->fieldByName(QStringLiteral("MENU_ID"))
            ->setAsInteger(progs->fieldByName(QStringLiteral("MENU_ID"))->asInteger());
        rights->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(false);
        rights->post();
    }
    if (keep >= 0)
        progs->setRecNo(keep);
}

void AbandonPending(const QList<odb::Table *> &tables)
{
    for (odb::Table *table : tables) {
        // The try sits inside the loop, so a table that fails does not keep the later ones from
        // being reset.
        try {
            if (table->state() == odb::Table::State::Insert
                || table->state() == odb::Table::State::Edit)
                table->cancel();
            if (table->isOpen())
                table->refresh();
        } catch (...) {
            // Best effort: the original failure is reported by the caller.
        }
    }
}
