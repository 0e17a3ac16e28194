#include "setup/storebuilder.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "store/tabledefs.h"

namespace StoreBuilder {

namespace {

// Rebuilding keeps a table's columns and rows as they are; the descriptor
// carries only what changes (key, password), as with a field count of 0.
void rebuild(odb::Database &db, odb::TableDescriptor descriptor)
{
    descriptor.fields.clear();
    db.restructureTable(descriptor);
}

} // namespace

void BuildTables(odb::Database &db, const QString &scrambledPassword)
{
    odb::Session::instance().addPassword(scrambledPassword);
    if (!db.isConnected())
        db.open();

    // users.DB comes first: creating it either makes a new store, or opens
    // the existing one (raising its error untouched when no held password
    // opens it), or reports that the table exists in a store that opened.
    // Only then is anything rebuilt.
    for (const odb::TableDescriptor &descriptor : TableDefs::descriptors(scrambledPassword)) {
        try {
            db.createTable(descriptor);
        } catch (const odb::EDBEngineError &error) {
            if (error.errorCode() != odb::TableExists)
                throw;
            rebuild(db, descriptor);
        }
    }
}

bool HasSuperuser(odb::Table &users)
{
    return users.findKey({superuserName()});
}

bool AddSuperuser(odb::Table &users, const QString &scrambledPassword)
{
    if (HasSuperuser(users))
        return false;
    users.append();
    try {
        users.fieldByName(QStringLiteral("USER_NAME"))->setAsString(superuserName());
        users.fieldByName(QStringLiteral("REAL_NAME"))->setAsString(superuserName());
        users.fieldByName(QStringLiteral("USER_PWD"))->setAsString(scrambledPassword);
        users.fieldByName(QStringLiteral("USER_ID"))->setAsInteger(SuperuserId);
        users.post();
    } catch (const odb::EDBEngineError &error) {
        if (users.state() == odb::Table::State::Insert)
            users.cancel();
        if (error.errorCode() == odb::KeyViolation)
            return false;
        throw;
    } catch (...) {
        if (users.state() == odb::Table::State::Insert)
            users.cancel();
        throw;
    }
    return true;
}

} // namespace StoreBuilder
