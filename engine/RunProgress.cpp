/*
 * Counts the points of a run as they are reported and turns the tally into one status line. Each
 * event updates the counters before Show builds the line anew from them. Without a terminal the
 * counting goes on, since the exit status rests on it.
 */
#include "engine/RunProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "engine/StatisticsText.h"
#include "settings/ForeignText.h"
#include "settings/TerminalStatusLine.h"

namespace {

QString Describe(const FailureEvent& f) {
    // A nonzero reason wins, and the error text is then left out.
    if (f.reason != 0) {
        QString text = f.stage + QLatin1Char(' ') + QString::number(f.reason);
        if (!f.reasonName.isEmpty())
            text += QLatin1Char(' ') + f.reasonName;
        return text;
    }
    // Text from a broker or a file name must not steer the terminal.
    return f.stage + QStringLiteral(": ") + PrintableText(f.error);
}

}  // namespace

int TerminalColumns(FILE* stream) {
    winsize size{};
    // The call fails when the stream is no terminal; the 0 then leaves the line uncut.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void RunProgress::ShowOn(FILE* terminal, int columns) {
    terminal_ = terminal;
    columns_ = columns;
}

QString RunProgress::Line() const {
    QString line = QStringLiteral("Point %1").arg(succeeded_ + failed_);
    if (total_ > 0)
        line += QStringLiteral(" of %1").arg(total_);
    // Failed points raise the point number but not the average: 3 ms, 4 ms and one failure give
    // point 3, average 3.5.
    line += QStringLiteral(", failures %1, last %2, average %3")
                .arg(failed_)
                .arg(succeeded_ > 0 ? MsText(static_cast<int32_t>(lastMs_)) : QStringLiteral("-"),
                     succeeded_ > 0 ? AverageText(sumMs_, succeeded_) : QStringLiteral("-"));
    if (!lastFailure_.isEmpty())
        line += QStringLiteral("; last failure: ") + lastFailure_;
    return line;
}

void RunProgress::PointMeasured(const PointEvent& point) {
    ++succeeded_;
    sumMs_ += point.responseMs;
    lastMs_ = point.responseMs;
    Show();
}

void RunProgress::PointFailed(const FailureEvent& failure) {
    ++failed_;
    lastFailure_ = Describe(failure);
    Show();
}

void RunProgress::Show() {
    if (!terminal_)
        return;
    QString line = Line();
    // 80 columns leave 79 characters.
    if (columns_ > 1 && line.size() > columns_ - 1)
        line.truncate(columns_ - 1);
    TerminalStatusLine::Show(terminal_, line);
    shown_ = true;
}

void RunProgress::EndLine() {
    // A second call in a row does nothing.
    if (!terminal_ || !shown_)
        return;
    TerminalStatusLine::End();
    shown_ = false;
}
