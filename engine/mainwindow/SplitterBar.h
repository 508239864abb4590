#pragma once

#include <QWidget>

// picSizer: the bar between graph and results. While the left button drags
// it, only the bar moves (grey); the panes follow when it is released.
class SplitterBar : public QWidget {
    Q_OBJECT
  public:
    // client: the window's client area, whose coordinates bound the drag.
    SplitterBar(QWidget* client, QWidget* parent);

    bool Dragging() const { return dragging_; }

  Q_SIGNALS:
    void dragFinished();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void EndDrag();
    void SetDragColour(bool on);

    QWidget* client_;
    bool dragging_ = false;
    int lastY_ = -1;
};
