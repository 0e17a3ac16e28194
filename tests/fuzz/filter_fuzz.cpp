// libFuzzer target: the filter parser reads any text into a parameterised
// WHERE clause or refuses it with an engine error, and never crashes.
#include "platform/db/errors.h"
#include "platform/db/filterparser.h"
#include "platform/db/store.h"

#include <cstdint>
#include <cstdlib>

namespace {

odb::TableSchema usersSchema()
{
    odb::TableSchema schema;
    schema.sqlName = QStringLiteral("users");
    schema.columns = {{QStringLiteral("USER_NAME"), odb::FieldType::String, 10},
                      {QStringLiteral("USER_ID"), odb::FieldType::Integer, 0},
                      {QStringLiteral("INTERVAL"), odb::FieldType::SmallInt, 0},
                      {QStringLiteral("USER_ACTIVE"), odb::FieldType::Boolean, 0},
                      {QStringLiteral("EXPIRATION_DATE"), odb::FieldType::Date, 0}};
    schema.primaryKey = QStringList{QStringLiteral("USER_NAME")};
    return schema;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const odb::TableSchema schema = usersSchema();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    try {
        const odb::SqlCondition condition = odb::parseFilter(text, schema);
        // Every value reaches SQL as a parameter: one "?" each, nothing of
        // the text spliced in.
        if (condition.sql.count(QLatin1Char('?')) != condition.params.size())
            std::abort();
    } catch (const odb::EDBEngineError &error) {
        if (error.errorCode() != odb::InvalidRequest)
            std::abort();
    }
    return 0;
}
