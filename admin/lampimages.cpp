#include "admin/lampimages.h"

#include <QPainter>
#include <QPainterPath>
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

// The mark that tells the states apart without colour: a tick for
// authorized, a cross for not authorized, a half-filled disc for neutral.
void drawMark(QPixmap &pixmap, int index)
{
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dark outline under a white stroke: readable on every lamp colour and
    // on a highlighted row.
    auto stroke = [&](const QPainterPath &path) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 200), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    };
    QPainterPath path;
    switch (index) {
    case TLampImages::Green:
        path.moveTo(4.5, 8.5);
        path.lineTo(7.0, 11.0);
        path.lineTo(11.5, 5.0);
        stroke(path);
        break;
    case TLampImages::Red:
        path.moveTo(5.0, 5.0);
        path.lineTo(11.0, 11.0);
        path.moveTo(11.0, 5.0);
        path.lineTo(5.0, 11.0);
        stroke(path);
        break;
    case TLampImages::Yellow: {
        const QRectF disc(4.5, 4.5, 7.0, 7.0);
        painter.setPen(QPen(QColor(0, 0, 0, 200), 1.2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc);
        QPainterPath half;
        half.moveTo(disc.center());
        half.arcTo(disc, 90.0, 180.0);
        half.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 200));
        painter.drawPath(half);
        break;
    }
    default:
        break;
    }
}

} // namespace

TLampImages::TLampImages(QObject *parent)
    : QObject(parent)
{
    for (int index = Yellow; index <= Red; ++index) {
        QPixmap pixmap = drawLamp(lampColor(index));
        drawMark(pixmap, index);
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
