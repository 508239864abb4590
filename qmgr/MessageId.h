#pragma once

#include "mq/MQI.h"

// A message identifier unique to this put: a fixed prefix, the process id and
// start time (unique between processes) and a counter (unique within one).
MQBYTE24 NewMessageId();
