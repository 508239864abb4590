#pragma once

#include <cstdint>

#include <QString>

// The symbolic MQRC name of a reason code, blank-padded to 29 characters (30
// for names of 29 or 30); unknown codes, 0 among them, give "MQRC_NONE".
QString ReasonName(int32_t lReasonCode);
int ReasonTableSize();
