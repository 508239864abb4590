/*
 * Parses the text of a number box once and lets the rule of that box pick the message.
 */
#include "options/LeaveChecks.h"

#include "options/WholeNumber.h"
#include "settings/FixedText.h"

namespace {
const QString kNumeric = QStringLiteral("Value must be numeric.");
}

std::optional<QString> CheckOnLeave(CheckedBox box, const QString& text) {
    const bool empty = TrimBlanks(text).isEmpty();
    const auto value = ParseWholeNumber(text);
    switch (box) {
        // Blank text passes here because ReadProfileForm stores an empty box as 0.
        case CheckedBox::NoOfConnects:
            if (empty || value)
                return std::nullopt;
            return kNumeric;
        case CheckedBox::NoShownIntervals:
            if (!value)
                return kNumeric;
            // Only the lower bound is tested here: 40000 passes, and ReadProfileForm refuses it
            // later against the 16-bit range.
            if (*value <= 0)
                return QStringLiteral("Value must be numeric and > 0.");
            return std::nullopt;
        case CheckedBox::Interval:
            if (!value)
                return kNumeric;
            if (*value <= 0)
                return QStringLiteral("You must enter a numeric value > 0.");
            return std::nullopt;
    }
    return std::nullopt;
}
