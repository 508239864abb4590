/*
 * Keeps a picture described in twips and stored colours, and converts both to pixels and Qt
 * colours when painting. Redraw replaces the picture and asks for a repaint.
 */
#include "options/dialog/ColorPreviewBox.h"

#include <QPainter>

#include "options/dialog/BgrColor.h"
#include "options/dialog/Twips.h"

namespace {

QPoint ToPixels(const QPoint& twips) {
    return QPoint(Twips(twips.x()), Twips(twips.y()));
}

}  // namespace

ColorPreviewBox::ColorPreviewBox(QWidget* parent) : QWidget(parent) {
    picture_ = DrawColorPreview(GraphColors{});
    // The size comes from the first picture and stays fixed; Redraw does not adjust it.
    setFixedSize(Twips(picture_.size.width()), Twips(picture_.size.height()));
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
}

void ColorPreviewBox::Redraw(const GraphColors& colors) {
    picture_ = DrawColorPreview(colors);
    update();
}

void ColorPreviewBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(picture_.back));
    for (const auto& line : picture_.lines) {
        painter.setPen(QPen(ToQColor(line.color), 0));
        painter.drawLine(ToPixels(line.twips.p1()), ToPixels(line.twips.p2()));
    }
    const QFontMetrics metrics(font());
    for (const auto& label : picture_.labels) {
        painter.setPen(ToQColor(label.color));
        // drawText places the baseline, so the ascent is added to make the label's position the
        // top of its text.
        painter.drawText(ToPixels(label.twips) + QPoint(0, metrics.ascent()), label.text);
    }
}
