#pragma once

#include <QWidget>

#include "options/ColorPreview.h"

// Shows the colour preview of the GUI page at its designed size.
class ColorPreviewBox : public QWidget {
    Q_OBJECT
  public:
    explicit ColorPreviewBox(QWidget* parent = nullptr);

    void Redraw(const GraphColors& colors);
    const ColorPreviewPicture& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ColorPreviewPicture picture_;
};
