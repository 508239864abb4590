#pragma once

#include <string_view>

#include "mq/MQI.h"

// Whether text data in one coded character set reads the same in another.
// Only the 7-bit ASCII range is known to be shared, and only between code
// pages built on ASCII; EBCDIC and everything else is never assumed equal.
bool SameTextIn(MQLONG fromCcsid, MQLONG toCcsid, std::string_view data);
