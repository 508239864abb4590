/*
 * Draws the program icon with QPainter, once per size, so that small sizes are not shrunk bitmaps.
 * QPixmap needs a running QGuiApplication.
 */
#include "periphery/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 64 x 64 grid: a dark tile with a green response-time line.
QPixmap Render(int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit grid to the pixmap: at side 16 the factor is 0.25, so the 4-unit curve
    // becomes 1 pixel wide.
    p.scale(side / 64.0, side / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x17, 0x32, 0x4d));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    p.setPen(QPen(QColor(0x2e, 0x6b, 0x3a), 1.5));
    for (int x = 16; x <= 52; x += 12)
        p.drawLine(QPointF(x, 12), QPointF(x, 52));
    for (int y = 20; y <= 44; y += 12)
        p.drawLine(QPointF(10, y), QPointF(56, y));
    const QPointF points[] = {{10, 44}, {20, 36}, {30, 40}, {40, 22}, {50, 28}, {56, 16}};
    QPainterPath line(points[0]);
    for (const QPointF& pt : points)
        line.lineTo(pt);
    // The tile's brush is still set; with it, drawPath would fill the area under the curve and
    // cover grid lines.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x4c, 0xff, 0x6a), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    return pm;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Render(side));
    return icon;
}
