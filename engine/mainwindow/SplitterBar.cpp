/*
 * Turns left-button mouse events into a new bar position. A press arms the drag, each accepted
 * move sets the bar's geometry, and EndDrag announces the end, on release or when another button
 * is pressed.
 */
#include "engine/mainwindow/SplitterBar.h"

#include <QMouseEvent>

#include "engine/mainwindow/ArrangePanes.h"

SplitterBar::SplitterBar(QWidget* client, QWidget* parent) : QWidget(parent), client_(client) {
    setObjectName(QStringLiteral("picSizer"));
    setCursor(Qt::SplitVCursor);
    setAutoFillBackground(true);
    SetDragColour(false);
}

void SplitterBar::SetDragColour(bool on) {
    QPalette p = palette();
    // Button is never overwritten here, so it still holds the normal colour to return to.
    p.setColor(QPalette::Window, on ? QColor(0x80, 0x80, 0x80) : p.color(QPalette::Button));
    setPalette(p);
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (dragging_ && event->button() != Qt::LeftButton) {
        EndDrag();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    lastY_ = -1;
    SetDragColour(true);
    // The panes below were made after the bar and would cover it.
    raise();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    const int y = qRound(event->position().y());
    if (y == lastY_)
        return;
    // mapTo requires client_ to be an ancestor of the bar.
    const int clientY = mapTo(client_, QPoint(0, y)).y();
    const int top = SplitterDragTop(this->y(), y, clientY, client_->height());
    // Outside the band the bar stays put, but the drag goes on.
    if (top < 0)
        return;
    setGeometry(0, top, client_->width(), PaneMetrics::SizerHeight);
    lastY_ = y;
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton)
        EndDrag();
}

void SplitterBar::EndDrag() {
    // Cleared before the signal, so its receivers already see Dragging() as false.
    dragging_ = false;
    lastY_ = -1;
    SetDragColour(false);
    Q_EMIT dragFinished();
}
