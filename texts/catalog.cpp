#include "texts/catalog.h"

#include "texts/catalogdata.h"

#include <QHash>

namespace Catalog {
namespace {

using detail::Table;

// Every catalog the package carries; the first is the default.
const Table *const allTables[] = {&detail::catalogPtBr, &detail::catalogEn};

const Table *findTable(const QString &language)
{
    for (const Table *table : allTables) {
        if (language == QLatin1String(table->language))
            return table;
    }
    return nullptr;
}

// A catalog as a hash, built once per language on first use.
const QHash<int, QString> &textsOf(const Table *table)
{
    static QHash<const Table *, QHash<int, QString>> cache;
    auto it = cache.find(table);
    if (it == cache.end()) {
        QHash<int, QString> texts;
        for (int i = 0; i < table->count; ++i) {
            const detail::Entry &entry = table->entries[i];
            texts.insert(entry.id, QString::fromUtf16(entry.text));
        }
        it = cache.insert(table, texts);
    }
    return *it;
}

const Table *&current()
{
    static const Table *table = allTables[0];
    return table;
}

} // namespace

QString text(int id)
{
    const QHash<int, QString> &texts = textsOf(current());
    const auto it = texts.constFind(id);
    if (it != texts.constEnd())
        return *it;
    // A missing identifier is a programming error; a release build still
    // shows something a person can report instead of an empty caption.
    Q_ASSERT_X(false, "Catalog::text", qPrintable(QStringLiteral("missing id %1").arg(id)));
    return QStringLiteral("<missing %1>").arg(id);
}

QString format(int id, const QString &arg)
{
    // Plain replacement of the one placeholder: the argument is never read
    // as a format, so a "%d" or "%s" inside it stays as typed.
    QString result = text(id);
    const int at = result.indexOf(QLatin1String("%s"));
    if (at >= 0)
        result.replace(at, 2, arg);
    return result;
}

bool setLanguage(const QString &language)
{
    const Table *table = findTable(language);
    if (!table)
        return false;
    current() = table;
    return true;
}

QString language()
{
    return QLatin1String(current()->language);
}

QStringList languages()
{
    QStringList result;
    for (const Table *table : allTables)
        result << QLatin1String(table->language);
    return result;
}

QList<int> ids(const QString &language)
{
    QList<int> result;
    if (const Table *table = findTable(language)) {
        for (int i = 0; i < table->count; ++i)
            result << table->entries[i].id;
    }
    return result;
}

bool contains(const QString &language, int id)
{
    const Table *table = findTable(language);
    return table && textsOf(table).contains(id);
}

} // namespace Catalog
