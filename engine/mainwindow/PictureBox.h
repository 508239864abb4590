#pragma once

#include <memory>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "engine/IHistoryCanvas.h"

// A drawing area whose picture persists between paints, like a picture box
// with AutoRedraw: the graph draws into an image at any time and the widget
// copies the image to the screen when it repaints.
class PictureBox : public QWidget, public IHistoryCanvas {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The last pixel column and row: a value drawn at the full extent (0 ms
    // on the bottom edge, the last shown point on the right) stays visible.
    int Width() const override;
    int Height() const override;
    int OuterWidth() const override;
    int TextHeight(const QString& sample) const override;

    void SetBackColor(int32_t color) override;
    void SetForeColor(int32_t color) override;
    void Clear() override;
    void Line(int x1, int y1, int x2, int y2, int32_t color) override;
    void Circle(int x, int y, int radius, int32_t color) override;
    void Print(int x, int y, const QString& text) override;

    // Drawing extent in height when it differs from the widget's (-1: the
    // widget's). Text printed at the bottom edge may then spill below it.
    void SetDrawingHeight(int height);

    // The colour at a logical pixel of the stored picture.
    QColor PixelAt(int x, int y) const;
    const QImage& Picture() const;
    int PaintCount() const { return paintCount_; }

    static QColor ToQColor(int32_t bgr);

  Q_SIGNALS:
    void mouseMoved(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mousePressed(int x, int y, Qt::MouseButton button);
    void mouseReleased(int x, int y, Qt::MouseButton button);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The image follows the widget's size (and the screen's pixel ratio);
    // a resize starts from a cleared picture, the owner redraws it.
    void ensureImage();
    // One painter serves a whole redraw (opening one per line is costly);
    // it is closed before anyone reads the picture.
    QPainter& painter();
    void endPainting() const;

    QImage image_;
    mutable std::unique_ptr<QPainter> painter_;
    QColor back_ = Qt::black;
    QColor fore_ = Qt::white;
    int paintCount_ = 0;
    int drawingHeight_ = -1;
};
