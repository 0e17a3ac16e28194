#ifndef OSTREL_SETUP_FOLDERTREEICON_H
#define OSTREL_SETUP_FOLDERTREEICON_H

#include <QIcon>
#include <QPixmap>

// The 16 by 16 picture of SpeedButton1: three folders on a tree line, drawn
// here rather than loaded, with a greyed twin for the disabled state.
namespace FolderTreeIcon {

QPixmap pixmap(bool greyed = false);
// Both pictures, the greyed one as the Disabled mode.
QIcon icon();

} // namespace FolderTreeIcon

#endif
