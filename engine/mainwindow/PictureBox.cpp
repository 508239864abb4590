/*
 * Draws into a stored image and copies it to the screen on repaint. Line(), Circle() and Print()
 * share one painter, which painter() opens on demand and which stays open between calls.
 * endPainting() must close it before the image is replaced, filled or read.
 */
#include "engine/mainwindow/PictureBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // paintEvent() covers its whole area from the image, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, mouseMoved() would come only while a button is held.
    setMouseTracking(true);
}

// Red is in the low byte: 0x0000FF is red and 0x008000 a middle green.
QColor PictureBox::ToQColor(int32_t bgr) {
    const auto v = static_cast<uint32_t>(bgr);
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu),
                  static_cast<int>((v >> 16) & 0xFFu));
}

int PictureBox::Width() const {
    return qMax(0, width() - 1);
}
int PictureBox::Height() const {
    return qMax(0, (drawingHeight_ >= 0 ? drawingHeight_ : height()) - 1);
}

void PictureBox::SetDrawingHeight(int height) {
    drawingHeight_ = height;
}
int PictureBox::OuterWidth() const {
    return width();
}

int PictureBox::TextHeight(const QString& sample) const {
    return QFontMetrics(font()).boundingRect(sample).height();
}

void PictureBox::ensureImage() {
    const qreal ratio = devicePixelRatioF();
    // A widget of 101 x 50 at ratio 1.5 gets 152 x 75 pixels. The minimum of 1 x 1 avoids a null
    // image, on which no painter can open.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (image_.size() == pixels && qFuzzyCompare(image_.devicePixelRatio(), ratio))
        return;
    endPainting();
    image_ = QImage(pixels, QImage::Format_RGB32);
    image_.setDevicePixelRatio(ratio);
    image_.fill(back_);
}

void PictureBox::SetBackColor(int32_t color) {
    back_ = ToQColor(color);
    QPalette p = palette();
    p.setColor(QPalette::Window, back_);
    // The stored picture keeps its old background until Clear() or a new image fills it.
    setPalette(p);
}

void PictureBox::SetForeColor(int32_t color) {
    fore_ = ToQColor(color);
}

QPainter& PictureBox::painter() {
    ensureImage();
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setBrush(Qt::NoBrush);
        painter_->setFont(font());
    }
    return *painter_;
}

void PictureBox::endPainting() const {
    painter_.reset();
}

void PictureBox::Clear() {
    endPainting();
    ensureImage();
    image_.fill(back_);
    update();
}

void PictureBox::Line(int x1, int y1, int x2, int y2, int32_t color) {
    QPainter& p = painter();
    // Width 0 is a cosmetic pen: one device pixel wide at every pixel ratio.
    p.setPen(QPen(ToQColor(color), 0));
    p.drawLine(x1, y1, x2, y2);
    update();
}

void PictureBox::Circle(int x, int y, int radius, int32_t color) {
    QPainter& p = painter();
    p.setPen(QPen(ToQColor(color), 0));
    p.drawEllipse(QPoint(x, y), radius, radius);
    update();
}

void PictureBox::Print(int x, int y, const QString& text) {
    QPainter& p = painter();
    p.setPen(fore_);
    // drawText() expects the baseline; adding the ascent makes y the top of the text.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
    update();
}

const QImage& PictureBox::Picture() const {
    endPainting();
    return image_;
}

QColor PictureBox::PixelAt(int x, int y) const {
    endPainting();
    const qreal ratio = image_.devicePixelRatio();
    // At ratio 2, logical pixel 10 is image pixel 20; a position outside the image gives an
    // invalid colour.
    const QPoint px(qRound(x * ratio), qRound(y * ratio));
    if (!image_.rect().contains(px))
        return {};
    return image_.pixelColor(px);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    endPainting();
    ensureImage();
    QPainter p(this);
    // The target is in logical pixels but the source in image pixels, hence the factor.
    p.drawImage(event->rect(), image_,
                QRectF(QPointF(event->rect().topLeft()) * image_.devicePixelRatio(),
                       QSizeF(event->rect().size()) * image_.devicePixelRatio()));
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    Q_EMIT mouseMoved(qRound(pos.x()), qRound(pos.y()), event->buttons(), event->modifiers());
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    Q_EMIT mousePressed(qRound(pos.x()), qRound(pos.y()), event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    Q_EMIT mouseReleased(qRound(pos.x()), qRound(pos.y()), event->button());
}
