/*
 * Describes the preview as coloured lines and labels for a caller to paint.
 */
#include "options/ColorPreview.h"

ColorPreviewPicture DrawColorPreview(const GraphColors& colors) {
    ColorPreviewPicture p;
    // This is 81 by 65 pixels, so lines ending at x = 1200 or y = 960 reach pixel 80 or 64, the
    // last column or row.
    p.size = QSize(1215, 975);
    p.back = colors.back;
    for (int x = 240; x <= 960; x += 240)
        p.lines.append({QLine(x, 0, x, 960), colors.grid});
    for (int y = 240; y <= 720; y += 240)
        p.lines.append({QLine(240, y, 1200, y), colors.grid});
    // Five points give four segments, since the loop starts at 1.
    const QPoint points[] = {{240, 240}, {480, 600}, {720, 480}, {960, 720}, {1200, 600}};
    for (size_t i = 1; i < std::size(points); ++i)
        p.lines.append({QLine(points[i - 1], points[i]), colors.fore});
    p.labels.append({QPoint(30, 120), QStringLiteral("20"), colors.scale});
    p.labels.append({QPoint(30, 600), QStringLiteral("10"), colors.scale});
    return p;
}
