#include "setup/Maketbls.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "setup/storebuilder.h"

namespace {

// Closes the open tables of a list for its lifetime. A rebuild rekeys and
// compacts the store, which needs every cursor on it closed; whatever was
// open before is put back however the rebuild ends.
class ClosedTables {
public:
    explicit ClosedTables(const QList<odb::Table *> &tables)
    {
        for (auto it = tables.crbegin(); it != tables.crend(); ++it) {
            if ((*it)->isOpen()) {
                (*it)->close();
                m_closed.append(*it);
            }
        }
    }

    ~ClosedTables()
    {
        for (auto it = m_closed.crbegin(); it != m_closed.crend(); ++it) {
            // A table that no longer opens (its store was just rekeyed away
            // from a password the session holds, say) stays closed; the run
            // reports its own outcome.
            try {
                (*it)->open();
            } catch (const std::exception &) {
            }
        }
    }

    ClosedTables(const ClosedTables &) = delete;
    ClosedTables &operator=(const ClosedTables &) = delete;

private:
    QList<odb::Table *> m_closed;
};

} // namespace

void CreateTables(
    odb::Database &db, const QString &scrambledPassword, const QList<odb::Table *> &openTables)
{
    BusyCursor busy;
    ClosedTables closed(openTables);
    StoreBuilder::BuildTables(db, scrambledPassword);
}
