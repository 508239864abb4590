/*
 * Keeps the graph, its scale, the scroll bar and the labels in step with the measured points and
 * the profile. ShowPoint stores a point and makes the texts at once, but leaves the drawing to a
 * callback that the view runs when it is due, which then shows the newest state. Percentiles take
 * a separate path: they are read from the shared statistics and held back by a one-shot timer. The
 * constructor's history has no canvas, so NewHistory has to run before anything is drawn.
 */
#include "engine/ViewPresenter.h"

#include <algorithm>

#include <QTime>

#include "engine/IHistoryCanvas.h"
#include "engine/IMainView.h"
#include "engine/SettingsSession.h"
#include "engine/StatisticsText.h"
#include "engine/YScale.h"
#include "engine/clsHistoryMonitor.h"
#include "metrics/ResponseStatistics.h"

namespace {

// The percentile labels are refreshed at most this often.
constexpr int kPercentileRefreshMs = 500;

}  // namespace

ViewPresenter::ViewPresenter(IMainView& view, const SettingsSession& session,
                             const ResponseStatistics& statistics)
    : view_(view),
      session_(session),
      statistics_(statistics),
      history_(std::make_unique<clsHistoryMonitor>()),
      showLatestPoint_([this] { ShowLatestPoint(); }) {
    percentileTimer_.setSingleShot(true);
    percentileTimer_.setTimerType(Qt::PreciseTimer);
    // The timer is a member, so the connection cannot outlive the captured this.
    QObject::connect(&percentileTimer_, &QTimer::timeout, [this] {
        if (percentilesDue_)
            PublishPercentiles();
    });
}

ViewPresenter::~ViewPresenter() = default;

void ViewPresenter::NewHistory() {
    history_ = std::make_unique<clsHistoryMonitor>();
    history_->setXIntervals(session_.Profile().ShownIntervals);
    history_->InitHistory(view_.MonitorCanvas());
}

void ViewPresenter::ShowActiveProfileCaption() {
    view_.SetCaption(QLatin1String(kProgramName) + QStringLiteral(" - Active profile : ") +
                     session_.Settings().ActiveProfile.trimmed());
}

void ViewPresenter::SetGraphColors() {
    const ProfileSettings& p = session_.Profile();
    history_->setGridColor(p.GridColor);
    history_->setPointColor(p.ForeColor);
    history_->setBackColor(p.BackColor);
    if (IHistoryCanvas* scale = view_.YScaleCanvas()) {
        scale->SetBackColor(p.BackColor);
        scale->SetForeColor(p.ScaleColor);
    }
}

void ViewPresenter::DrawYScale() {
    // The :: is needed: inside the class the plain name finds this method, which hides the free
    // function.
    if (IHistoryCanvas* scale = view_.YScaleCanvas())
        ::DrawYScale(*scale, *history_);
    view_.GraphChanged();
}

void ViewPresenter::FollowShownIntervals() {
    history_->setXIntervals(session_.Profile().ShownIntervals);
}

void ViewPresenter::ShowPoint(uint32_t responseMs, int64_t localSecs) {
    constexpr int64_t kSecsPerDay = 86400;
    // The double modulo keeps times before 1970 in range: -1 gives -1, then 86399, which is
    // 23:59:59.
    history_->AddPoint(static_cast<int32_t>(responseMs),
                       QTime::fromMSecsSinceStartOfDay(static_cast<int>(
                           ((localSecs % kSecsPerDay) + kSecsPerDay) % kSecsPerDay * 1000)));
    // The extremes change seldom; their texts are made again only then.
    if (history_->MaxValue() != shownMax_ || maxText_.isEmpty()) {
        // An empty text counts as a change too. ClearFigures empties the texts but keeps
        // shownMax_, so an equal maximum after a Clear would otherwise leave the label blank.
        shownMax_ = history_->MaxValue();
        maxText_ = MsText(shownMax_);
    }
    if (history_->MinValue() != shownMin_ || minText_.isEmpty()) {
        shownMin_ = history_->MinValue();
        minText_ = MsText(shownMin_);
    }
    averageText_ = ::AverageText(history_->Sum(), history_->MaxIndex());
    view_.ShowPointWhenDue(showLatestPoint_);
}

void ViewPresenter::ShowLatestPoint() {
    const int16_t shown = session_.Profile().ShownIntervals;
    view_.SelectLastRow();
    if (history_->MaxIndex() > shown) {
        // With 120 points and 100 shown, first is 20: the bar runs from 0 to 20, stands at its
        // end, and the graph starts at point 20.
        const int first = history_->MaxIndex() - shown;
        view_.SetScrollBar(0, first, first);
        history_->RefreshHistory(first);
        view_.RefreshToolTip();
    } else {
        history_->RefreshHistory();
    }
    // Comes after the refresh, so that the labels take the step of the grid just drawn.
    DrawYScale();
    view_.SetStatistics(maxText_, minText_, averageText_);
}

// A burst of points shares one timer. If the last refresh was 180 ms ago, the timer is set to the
// remaining 320 ms, and further points until then only mark the refresh as due. With no valid last
// refresh, the first point is published at once.
void ViewPresenter::RefreshPercentiles() {
    if (percentileTimer_.isActive()) {
        percentilesDue_ = true;
    } else if (const qint64 since =
                   sincePercentiles_.isValid() ? sincePercentiles_.elapsed() : kPercentileRefreshMs;
               since < kPercentileRefreshMs) {
        percentilesDue_ = true;
        percentileTimer_.start(static_cast<int>(kPercentileRefreshMs - since));
    } else {
        PublishPercentiles();
    }
}

void ViewPresenter::PublishPercentiles() {
    percentilesDue_ = false;
    // Restarted even when there is nothing to show, so empty refreshes are spaced out as well.
    sincePercentiles_.start();
    if (statistics_.Count() == 0) {
        view_.SetPercentiles(QString(), QString(), QString());
        return;
    }
    constexpr double kShown[] = {0.5, 0.99, 0.999};
    int64_t values[3] = {};
    // values follows the order of kShown, in microseconds; the view takes them in that order.
    statistics_.Histogram().ValuesAtQuantiles(kShown, values);
    view_.SetPercentiles(MicrosecondsAsMsText(values[0]), MicrosecondsAsMsText(values[1]),
                         MicrosecondsAsMsText(values[2]));
}

void ViewPresenter::ClearGraph() {
    NewHistory();
    DrawYScale();
}

void ViewPresenter::ClearFigures() {
    view_.SetScrollBar(0, 0, 0);
    maxText_.clear();
    minText_.clear();
    averageText_.clear();
    view_.SetStatistics(QString(), QString(), QString());
    // A refresh still waiting from before the Clear must not fire after it. Invalidating the clock
    // lets the next point show its percentiles without delay.
    percentileTimer_.stop();
    percentilesDue_ = false;
    sincePercentiles_.invalidate();
    view_.SetPercentiles(QString(), QString(), QString());
}

void ViewPresenter::ShowReloadedProfile() {
    ShowActiveProfileCaption();
    SetGraphColors();
    DrawYScale();
    const int16_t shown = session_.Profile().ShownIntervals;
    // With 150 points and 100 shown, over is 50, and a bar that stood at 70 is pulled back to 50.
    // With 80 points it is negative and the bar has no range.
    const int over = history_->MaxIndex() - shown;
    if (over < 0)
        view_.SetScrollBar(0, 0, 0);
    else
        view_.SetScrollBar(0, over, std::min(view_.ScrollValue(), over));
    history_->setXIntervals(shown);
    // Reads the scroll value back from the view, so the bar has to be set before this.
    history_->RefreshHistory(view_.ScrollValue());
    view_.GraphChanged();
}

void ViewPresenter::Scroll(int value) {
    history_->RefreshHistory(value);
    view_.GraphChanged();
}

void ViewPresenter::AutoSizeIfDue() {
    // The flag is dropped after one sizing, so later points leave the column widths alone until it
    // is set again.
    if (autoSizeDue_) {
        view_.AutoSizeColumns();
        autoSizeDue_ = false;
    }
}
