#pragma once

#include <stdint.h>

/* Free-running millisecond tick, wrapping modulo 2^32 like the timestamp field it fills. */
uint32_t TickCount(void);

/* Milliseconds on the same clock without the wrap, for deadlines. */
int64_t MonotonicMilliseconds(void);
