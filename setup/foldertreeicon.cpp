#include "setup/foldertreeicon.h"

#include <QPainter>

namespace FolderTreeIcon {

namespace {

    constexpr int Size = 16;

    struct Colours {
        QColor fill;
        QColor outline;
        QColor line;
    };

    // One folder: a tab over a body, 8 by 6 pixels from (x, y).
    void drawFolder(QPainter &painter, int x, int y, const Colours &colours)
    {
        painter.setPen(colours.outline);
        painter.setBrush(colours.fill);
        painter.drawRect(x, y, 3, 1); // the tab
        painter.drawRect(x, y + 1, 7, 4); // the body
    }

    void drawPicture(QPainter &painter, int dx, int dy, const Colours &colours)
    {
        painter.translate(dx, dy);
        // The tree line: down from the top folder, with a branch to each of the
        // two folders below it.
        painter.setPen(colours.line);
        painter.drawLine(3, 6, 3, 13);
        painter.drawLine(4, 8, 6, 8);
        painter.drawLine(4, 13, 6, 13);

        drawFolder(painter, 0, 0, colours);
        drawFolder(painter, 7, 5, colours);
        drawFolder(painter, 7, 10, colours);
        painter.translate(-dx, -dy);
    }

} // namespace

QPixmap pixmap(bool greyed)
{
    QPixmap picture(Size, Size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (greyed) {
        // The usual look of a disabled button picture: a white copy one
        // pixel down and right under a grey one.
        const Colours highlight { Qt::white, Qt::white, Qt::white };
        const Colours grey { QColor(0xC0, 0xC0, 0xC0), QColor(0x80, 0x80, 0x80),
            QColor(0x80, 0x80, 0x80) };
        drawPicture(painter, 1, 1, highlight);
        drawPicture(painter, 0, 0, grey);
    } else {
        const Colours normal { QColor(0xF0, 0xC8, 0x50), QColor(0x80, 0x60, 0x00),
            QColor(0x40, 0x40, 0x40) };
        drawPicture(painter, 0, 0, normal);
    }
    return picture;
}

QIcon icon()
{
    QIcon result;
    result.addPixmap(pixmap(false), QIcon::Normal);
    result.addPixmap(pixmap(true), QIcon::Disabled);
    return result;
}

} // namespace FolderTreeIcon
