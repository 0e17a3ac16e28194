#include "admin/lampimages.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace {

constexpr int kSize = 16;

QPixmap drawLamp(const QColor &lit)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // A bulb lit from the upper left: a light spot fading into the lamp's
    // colour and a darker rim, so the three states differ in more than hue.
    QRadialGradient glow(QPointF(6.0, 5.5), 8.0, QPointF(5.0, 4.5));
    glow.setColorAt(0.0, lit.lighter(170));
    glow.setColorAt(0.6, lit);
    glow.setColorAt(1.0, lit.darker(140));
    painter.setBrush(glow);
    painter.setPen(QPen(lit.darker(220), 1.0));
    painter.drawEllipse(QRectF(1.5, 1.5, kSize - 3.0, kSize - 3.0));
    return pixmap;
}

} // namespace

TLampImages::TLampImages(QObject *parent)
    : QObject(parent)
{
    for (int index = Yellow; index <= Red; ++index) {
        const QPixmap pixmap = drawLamp(lampColor(index));
        QIcon icon;
        // A selected node keeps its lamp's colour: the state must stay
        // readable on the highlighted row.
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Selected);
        icon.addPixmap(pixmap, QIcon::Active);
        m_icons.append(icon);
    }
}

QIcon TLampImages::icon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

QColor TLampImages::lampColor(int index)
{
    switch (index) {
    case Yellow:
        return QColor(240, 200, 0);
    case Green:
        return QColor(0, 170, 0);
    case Red:
        return QColor(210, 0, 0);
    default:
        return QColor();
    }
}
