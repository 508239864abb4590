#pragma once

#include <optional>

#include <QString>

// The three number boxes of the GUI page that are checked when they lose the
// focus.
enum class CheckedBox { NoOfConnects, NoShownIntervals, Interval };

// The message of a failed check, or nothing when the text passes. On a
// failure the dialog shows the message, empties the box and gives it the
// focus back.
std::optional<QString> CheckOnLeave(CheckedBox box, const QString& text);
