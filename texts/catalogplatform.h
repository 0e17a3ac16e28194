#ifndef OSTREL_TEXTS_CATALOGPLATFORM_H
#define OSTREL_TEXTS_CATALOGPLATFORM_H

#include <QString>

// What the platform takes from the message catalog, beside its texts.
namespace Catalog {

// Makes the platform speak the current catalog's language: loads Qt's own
// translations (so that no window mixes Qt's English buttons with the
// catalog's texts) and sets the date format of fields, pickers and grids.
// The component, the administration window and the designer call it; a
// host that switches the catalog after creating the component calls it
// too. Calling it again is cheap.
void applyToPlatform();
// The date format of the catalog's language ("dd/MM/yyyy" in pt_BR).
QString dateFormat();

} // namespace Catalog

#endif
