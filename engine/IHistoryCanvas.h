#pragma once

#include <cstdint>

#include <QString>

// A drawing surface in pixel units, origin top left. Colours are 0x00BBGGRR
// (red in the lowest byte). frmMain backs it with an image; tests record.
class IHistoryCanvas {
public:
    virtual ~IHistoryCanvas() = default;

    virtual int Width() const = 0;         // inner (drawable) width
    virtual int Height() const = 0;        // inner height
    virtual int OuterWidth() const = 0;    // width including any border
    virtual int TextHeight(const QString& sample) const = 0;

    virtual void SetBackColor(int32_t color) = 0;
    virtual void SetForeColor(int32_t color) = 0;  // colour of text
    virtual void Clear() = 0;                      // fill with the back colour
    virtual void Line(int x1, int y1, int x2, int y2, int32_t color) = 0;
    virtual void Circle(int x, int y, int radius, int32_t color) = 0;
    // Text with its top-left corner at (x, y), in the fore colour.
    virtual void Print(int x, int y, const QString& text) = 0;
};
