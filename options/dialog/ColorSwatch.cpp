/*
 * Fills a sunken frame with a stored colour and reports a left double-click, leaving the choice of
 * a new colour to the receiver.
 */
#include "options/dialog/ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

#include "options/dialog/BgrColor.h"

ColorSwatch::ColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setToolTip(QStringLiteral("Double-click to change color"));
}

void ColorSwatch::SetColor(int32_t bgr) {
    color_ = bgr;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QFrame paints on the same widget.
        QPainter painter(this);
        painter.fillRect(contentsRect(), ToQColor(color_));
    }
    QFrame::paintEvent(event);
}

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}
