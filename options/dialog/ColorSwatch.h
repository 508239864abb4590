#pragma once

#include <cstdint>

#include <QFrame>

// A colour swatch of the GUI page; a double-click asks for another colour.
class ColorSwatch : public QFrame {
    Q_OBJECT
  public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    int32_t Color() const { return color_; }
    void SetColor(int32_t bgr);

  Q_SIGNALS:
    void doubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    int32_t color_ = 0;
};
