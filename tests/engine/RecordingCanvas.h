#pragma once

#include <vector>

#include <QString>

#include "engine/IHistoryCanvas.h"

// A drawing surface that keeps every call, for checking what was drawn.
// TextHeight is a fixed number of pixels per call so label positions are
// predictable.
class RecordingCanvas : public IHistoryCanvas {
  public:
    struct LineCall {
        int x1, y1, x2, y2;
        int32_t color;
        bool operator==(const LineCall&) const = default;
    };
    struct CircleCall {
        int x, y, radius;
        int32_t color;
        bool operator==(const CircleCall&) const = default;
    };
    struct PrintCall {
        int x, y;
        QString text;
        int32_t color;
        bool operator==(const PrintCall&) const = default;
    };

    RecordingCanvas(int width, int height, int outerWidth = -1, int textHeight = 16)
        : width_(width),
          height_(height),
          outerWidth_(outerWidth < 0 ? width : outerWidth),
          textHeight_(textHeight) {}

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int OuterWidth() const override { return outerWidth_; }
    int TextHeight(const QString& sample) const override {
        lastTextSample = sample;
        return textHeight_;
    }

    void SetBackColor(int32_t color) override { backColor = color; }
    void SetForeColor(int32_t color) override { foreColor = color; }
    // A clear wipes the record too: what is kept is what is on the surface.
    void Clear() override {
        ++clears;
        clearedWith = backColor;
        lines.clear();
        circles.clear();
        prints.clear();
    }
    void Line(int x1, int y1, int x2, int y2, int32_t color) override {
        lines.push_back({x1, y1, x2, y2, color});
    }
    void Circle(int x, int y, int radius, int32_t color) override {
        circles.push_back({x, y, radius, color});
    }
    void Print(int x, int y, const QString& text) override {
        prints.push_back({x, y, text, foreColor});
    }

    std::vector<LineCall> lines;
    std::vector<CircleCall> circles;
    std::vector<PrintCall> prints;
    int clears = 0;
    int32_t backColor = -1;
    int32_t clearedWith = -1;
    int32_t foreColor = -1;
    mutable QString lastTextSample;

  private:
    int width_, height_, outerWidth_, textHeight_;
};
