/*
 * Announces the popup before opening it, so a directly connected slot fills the list first.
 */
#include "admin/ondemandcombobox.h"

void TOnDemandComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}
