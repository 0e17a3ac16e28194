#ifndef OSTREL_ADMIN_ONDEMANDCOMBOBOX_H
#define OSTREL_ADMIN_ONDEMANDCOMBOBOX_H

#include <QComboBox>

// A combo box whose list is filled when it is about to open, for choices
// that are costly to gather and seldom looked at: the owner connects
// aboutToShowPopup() and fills the list there.
class TOnDemandComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    // Emitted before the list opens.
    void aboutToShowPopup();
};

#endif
