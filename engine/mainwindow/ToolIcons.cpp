/*
 * Paints the toolbar icons as vector shapes at the size asked for. ToolIcon() wraps a
 * ToolIconEngine, whose paint() maps a 24 x 24 design square onto the target and calls the drawing
 * function for its key. These pass their colours through Ink, which greys them for disabled
 * buttons. Pixmap requests end in the same paint().
 */
#include "engine/mainwindow/ToolIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// Colours of one icon; a disabled button draws every part in greys.
struct Ink {
    bool disabled;
    QColor operator()(QColor c) const {
        if (!disabled)
            return c;
        // Squeezes brightness into a narrow band: black becomes 110 and white 110 + 85 = 195.
        const int g = 110 + qGray(c.rgb()) / 3;
        return QColor(g, g, g);
    }
};

void drawGear(QPainter& p, const Ink& ink) {
    p.setPen(QPen(ink(QColor(60, 60, 70)), 1.2));
    p.setBrush(ink(QColor(150, 155, 170)));
    QPainterPath gear;
    const QPointF c(12, 12);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        // The last transformation applies first: a tooth is turned around the origin, then moved
        // to the centre of the icon.
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotateRadians(a);
        // Each tooth reaches from 11 to 6 units from the centre, so it overlaps the disc of radius
        // 7.5 and leaves no gap.
        gear.addPolygon(t.map(QPolygonF(QRectF(-2.2, -11, 4.4, 5))));
    }
    gear.addEllipse(c, 7.5, 7.5);
    // With the default odd-even rule, the overlaps of teeth and disc would count as outside.
    gear.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(c, 3, 3);
    // simplified() merges teeth and disc into one outline, so the pen draws no inner edges; the
    // hole is cut from the merged shape.
    p.drawPath(gear.simplified().subtracted(hole));
}

void drawStart(QPainter& p, const Ink& ink) {
    p.setPen(QPen(ink(QColor(20, 100, 30)), 1.2));
    p.setBrush(ink(QColor(50, 180, 70)));
    p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(21, 12), QPointF(6, 21)}));
}

void drawStop(QPainter& p, const Ink& ink) {
    p.setPen(QPen(ink(QColor(130, 20, 20)), 1.2));
    p.setBrush(ink(QColor(210, 50, 45)));
    p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
}

void drawNew(QPainter& p, const Ink& ink) {
    p.setPen(QPen(ink(QColor(70, 70, 80)), 1.2));
    p.setBrush(ink(Qt::white));
    p.drawPolygon(QPolygonF(
        {QPointF(5, 2), QPointF(14, 2), QPointF(19, 7), QPointF(19, 22), QPointF(5, 22)}));
    p.setBrush(ink(QColor(220, 220, 225)));
    // The folded corner fills the triangle beside the page's slanted edge and is drawn over the
    // page.
    p.drawPolygon(QPolygonF({QPointF(14, 2), QPointF(14, 7), QPointF(19, 7)}));
    p.setPen(QPen(ink(QColor(230, 160, 20)), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 11), QPointF(12, 19));
    p.drawLine(QPointF(8, 15), QPointF(16, 15));
}

void drawSave(QPainter& p, const Ink& ink) {
    p.setPen(QPen(ink(QColor(20, 50, 110)), 1.2));
    p.setBrush(ink(QColor(50, 100, 190)));
    p.drawPolygon(QPolygonF(
        {QPointF(3, 3), QPointF(18, 3), QPointF(21, 6), QPointF(21, 21), QPointF(3, 21)}));
    p.setPen(Qt::NoPen);
    p.setBrush(ink(QColor(235, 235, 240)));
    p.drawRect(QRectF(6, 4, 11, 6));
    p.setBrush(ink(QColor(200, 205, 215)));
    p.drawRect(QRectF(7, 14, 10, 7));
    // Body colour on top of the light upper field, so it looks like an opening; the order of the
    // rectangles matters.
    p.setBrush(ink(QColor(50, 100, 190)));
    p.drawRect(QRectF(13, 5, 2.5, 4));
}

void drawCircleText(QPainter& p, const Ink& ink, QColor fill, const QString& text) {
    p.setPen(QPen(ink(fill.darker(150)), 1.2));
    p.setBrush(ink(fill));
    p.drawEllipse(QPointF(12, 12), 10, 10);
    QFont f = p.font();
    f.setBold(true);
    // Measured in design units: the painter's scale enlarges the text along with the circle.
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(ink(Qt::white));
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, text);
}

class ToolIconEngine : public QIconEngine {
  public:
    explicit ToolIconEngine(ToolKey key) : key_(key) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The painter belongs to the caller, and the drawing functions change its pen, brush and
        // font; restore() undoes all that.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->translate(rect.topLeft());
        // The icon stays square and centred: a 40 x 24 rectangle gives side 24, a shift of 8 to
        // the right and scale 1.
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate((rect.width() - side) / 2, (rect.height() - side) / 2);
        painter->scale(side / 24.0, side / 24.0);
        // Other modes keep the full colours, and the on/off state makes no difference.
        const Ink ink{mode == QIcon::Disabled};
        switch (key_) {
            case ToolKey::keyOptions:
                drawGear(*painter, ink);
                break;
            case ToolKey::keyStart:
                drawStart(*painter, ink);
                break;
            case ToolKey::keyPause:
                drawStop(*painter, ink);
                break;
            case ToolKey::keyNew:
                drawNew(*painter, ink);
                break;
            case ToolKey::keySave:
                drawSave(*painter, ink);
                break;
            case ToolKey::keyAbout:
                drawCircleText(*painter, ink, QColor(40, 110, 200), QStringLiteral("i"));
                break;
            case ToolKey::keyHelp:
                drawCircleText(*painter, ink, QColor(120, 60, 170), QStringLiteral("?"));
                break;
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // Size 24 at scale 2 makes 48 pixels; with the ratio set, paint() still works in the
        // logical 24.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, and the shapes leave parts of it uncovered.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // QIcon calls this when it needs its own copy; the key is the whole state.
    QIconEngine* clone() const override { return new ToolIconEngine(key_); }

  private:
    ToolKey key_;
};

}  // namespace

QIcon ToolIcon(ToolKey key) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new ToolIconEngine(key));
}
