#pragma once

#include <cstdint>

#include <QLine>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

// The colour preview of the GUI page: a small picture of the graph, in twips
// (15 twips are one pixel at 96 dpi), drawn in this order: the background,
// the grid, the line, the scale labels. Colours are 0x00BBGGRR.
struct ColorPreviewPicture {
    struct Line {
        QLine twips;
        int32_t color;
    };
    struct Label {
        QPoint twips;  // top-left corner of the text
        QString text;
        int32_t color;
    };

    QSize size;
    int32_t back = 0;
    QList<Line> lines;
    QList<Label> labels;
};

struct GraphColors {
    int32_t fore = 65280;
    int32_t grid = 32768;
    int32_t back = 0;
    int32_t scale = 65535;
};

ColorPreviewPicture DrawColorPreview(const GraphColors& colors);
