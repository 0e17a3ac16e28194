/*
 * Turns engine errors from storing a row into messages for the administrator, keeping the engine's
 * own texts as detail. PostForAdministrator posts and hands a failure to RaiseForAdministrator,
 * which picks the text by error code and always throws.
 */
#include "admin/adminerror.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QDir>

namespace {

// Every entry of the engine's list, one a line: what support needs.
QString engineDetail(const odb::EDBEngineError &error)
{
    QStringList lines;
    for (const odb::EDBEngineError::Entry &entry : error.errors())
        lines << entry.message;
    return lines.join(QLatin1Char('\n'));
}

// Empty when the Users module or its database is absent, so building an error message does not
// itself fail on a null pointer.
QString storeDirectory()
{
    odb::Database *database = Users ? Users->tblUsers->database() : nullptr;
    return database ? odb::Store::displayName(database->directory()) : QString();
}

} // namespace

void RaiseForAdministrator(const odb::EDBEngineError &error, int duplicateId)
{
    switch (error.errorCode()) {
    case odb::KeyViolation:
        throw Exception(Catalog::text(duplicateId), engineDetail(error));
    case odb::CannotOpenStore:
        throw Exception(Catalog::format(40001, storeDirectory()), engineDetail(error));
    case odb::ConnectionLost:
        throw Exception(Catalog::format(40223, storeDirectory()), engineDetail(error));
    default:
        // Keeps the engine error type, so callers can still catch it as such.
        throw error;
    }
}

void PostForAdministrator(odb::Table *table, int duplicateId)
{
    try {
        table->post();
    } catch (const odb::EDBEngineError &error) {
        RaiseForAdministrator(error, duplicateId);
    }
}
