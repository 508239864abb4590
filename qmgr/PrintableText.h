#pragma once

#include <string>
#include <string_view>

// Text from a definitions file made safe for a terminal: control bytes and
// bytes that are not part of valid UTF-8 become \xNN; the rest is kept.
std::string PrintableText(std::string_view text);
