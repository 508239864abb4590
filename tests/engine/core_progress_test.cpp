// The progress line of unattended runs, from the events the engine gives.
#include <cstdio>
#include <gtest/gtest.h>

#include "engine/RunProgress.h"

namespace {

PointEvent Point(uint32_t ms) {
    PointEvent p;
    p.responseMs = ms;
    return p;
}

// The error goes through UTF-8 decoding, so control bytes such as ESC reach the event unchanged.
FailureEvent Failure(const char* stage, int32_t reason, const char* name, const char* error) {
    FailureEvent f;
    f.stage = QLatin1String(stage);
    f.reason = reason;
    f.reasonName = QLatin1String(name);
    f.error = QString::fromUtf8(error);
    return f;
}

TEST(RunProgress, CountsPointsAndFailuresAndNamesTheLastReason) {
    RunProgress counted(4);
    EXPECT_EQ(counted.Line(), "Point 0 of 4, failures 0, last -, average -");
    // With a nonzero reason and no error text, the line shows stage, number and name.
    counted.PointFailed(Failure("check", 2085, "MQRC_UNKNOWN_OBJECT_NAME", ""));
    EXPECT_EQ(counted.Line(),
              "Point 1 of 4, failures 1, last -, average -; last failure: check 2085 "
              "MQRC_UNKNOWN_OBJECT_NAME");
    // Failures advance the point number but stay out of the average: (3 + 4) / 2 = 3.5, though
    // four points are counted.
    counted.PointMeasured(Point(3));
    counted.PointMeasured(Point(4));
    // A reason outside the MQI, with a byte that would steer the terminal.
    counted.PointFailed(Failure("data", 0, "", "no such file\x1b[2J"));
    EXPECT_EQ(counted.Line(),
              "Point 4 of 4, failures 2, last 4 ms, average 3.5 ms; last failure: data: no such "
              "file\\x1b[2J");
    EXPECT_EQ(counted.Succeeded(), 2);
    EXPECT_EQ(counted.Failed(), 2);

    // A total of 0 means no planned count, so the "of N" part is dropped.
    RunProgress scheduled(0);
    scheduled.PointMeasured(Point(7));
    EXPECT_EQ(scheduled.Line(), "Point 1, failures 0, last 7 ms, average 7.0 ms");
}

TEST(RunProgress, RewritesOneLineCutToTheTerminalAndEndsIt) {
    char* text = nullptr;
    size_t size = 0;
    FILE* terminal = open_memstream(&text, &size);
    ASSERT_NE(terminal, nullptr);
    RunProgress progress(2);
    progress.EndLine();  // nothing shown yet: nothing to end
    // Width 20 leaves 19 visible characters, one column short of the edge; the control sequences
    // are not counted.
    progress.ShowOn(terminal, 20);
    progress.PointMeasured(Point(12));
    progress.PointMeasured(Point(8));
    progress.EndLine();
    // The stream must be closed before text and size are read: only a flush or close brings them
    // up to date.
    std::fclose(terminal);
    EXPECT_EQ(std::string(text, size),
              "\rPoint 1 of 2, failu\x1b[K"
              "\rPoint 2 of 2, failu\x1b[K\n");
    // The buffer outlives the stream and belongs to the caller.
    std::free(text);
}

}  // namespace
