/*
 * Stands in for a window by storing what it is told in plain fields, which callers read back
 * afterwards. Status texts go into a bounded ring shared by four methods, so a long run keeps just
 * the latest ones. Problems and usage text are also written to a stream when one is set.
 */
#include "engine/HeadlessView.h"

#include "settings/ForeignText.h"

void HeadlessView::SetStatusText(const QString& text) {
    if (statusRing_.size() < kStatusTexts) {
        statusRing_.push_back(text);
        return;
    }
    // Once the ring is full, statusNext_ marks the oldest text, which is overwritten. With room
    // for 3, texts 1 to 5 leave slots 4, 5, 3 and statusNext_ 2, so reading from there gives 3, 4,
    // 5.
    statusRing_[statusNext_] = text;
    statusNext_ = (statusNext_ + 1) % kStatusTexts;
}

QStringList HeadlessView::StatusTexts() const {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(statusRing_.size()));
    for (std::size_t i = 0; i < statusRing_.size(); ++i)
        texts << statusRing_[(statusNext_ + i) % statusRing_.size()];
    return texts;
}

QString HeadlessView::LastStatus() const {
    if (statusRing_.empty())
        return QString();
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero while
    // statusNext_ is 0.
    return statusRing_[(statusNext_ + statusRing_.size() - 1) % statusRing_.size()];
}

void HeadlessView::ClearStatusTexts() {
    statusRing_.clear();
    // Refilling appends from slot 0, so a stale index would give the wrong order.
    statusNext_ = 0;
}

void HeadlessView::SetBusy(bool value) {
    // Counts every call with true, even when already busy.
    if (value)
        ++busyOnCount;
    busy = value;
}

void HeadlessView::SetToolEnabled(ToolKey key, bool enabled) {
    tools[key] = enabled;
}

void HeadlessView::SetCaption(const QString& text) {
    caption = text;
}

void HeadlessView::SetStatistics(const QString& maxValue, const QString& minValue,
                                 const QString& average) {
    maxText = maxValue;
    minText = minValue;
    averageText = average;
}

void HeadlessView::SetPercentiles(const QString& p50, const QString& p99, const QString& p999) {
    p50Text = p50;
    p99Text = p99;
    p999Text = p999;
    ++percentileUpdates;
}

void HeadlessView::ReportProblem(const QString& text) {
    problems << text;
    if (problemStream)
        PrintProblemLine(problemStream, text);
}

void HeadlessView::SetScrollBar(int min, int max, int value) {
    scrollMin = min;
    scrollMax = max;
    scrollValue = value;
}

QString HeadlessView::AskSaveFileName(const QString& initialFolder, const QString& proposedName) {
    ++saveDialogs;
    askedFolder = initialFolder;
    askedName = proposedName;
    return saveFileAnswer;
}

void HeadlessView::ShowUsage(const QString& text) {
    ++usageShown;
    usageText = text;
    if (usageStream) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), usageStream);
        std::fputs("\n", usageStream);
        std::fflush(usageStream);
    }
}

int HeadlessView::ToolState(ToolKey key) const {
    const auto it = tools.find(key);
    // -1 means the tool's state was never set.
    return it == tools.end() ? -1 : (it->second ? 1 : 0);
}
