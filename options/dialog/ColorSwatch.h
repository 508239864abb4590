#pragma once

#include <cstdint>

#include <QFrame>

// A colour swatch of the GUI page; a double-click, or Space or Enter while
// it has the focus, asks for another colour.
class ColorSwatch : public QFrame {
    Q_OBJECT
  public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    int32_t Color() const { return color_; }
    void SetColor(int32_t bgr);

  Q_SIGNALS:
    void changeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int32_t color_ = 0;
};
