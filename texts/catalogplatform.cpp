/*
 * Hands the platform the current catalog's language and its date format, stored as text 40125.
 */
#include "texts/catalogplatform.h"

#include "platform/db/dateformat.h"
#include "platform/dialogs/qttranslations.h"
#include "texts/catalog.h"

namespace Catalog {

void applyToPlatform()
{
    loadQtTranslations(language());
    odb::setDateFormat(dateFormat());
}

QString dateFormat()
{
    return text(40125);
}

} // namespace Catalog
