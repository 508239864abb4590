#pragma once

#include <stdint.h>

/* Free-running millisecond tick, wrapping modulo 2^32 like the timestamp field it fills. */
uint32_t TickCount(void);

/* Microseconds on the same clock without the wrap, for deadlines: whole milliseconds would let
 * a wait end up to 1 ms before its time-out. */
int64_t MonotonicMicroseconds(void);
