#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one ICMP echo request to host and writes one line describing the outcome into out
 * (at most outSize bytes, the terminating NUL included). Keeps nothing between calls and may
 * be called from several threads at once. format 1 gives the readable line, any other value
 * the comma-separated one. */
__attribute__((visibility("default"))) void Ping(char* out, int32_t outSize, const char* host,
                                                 int32_t size, int16_t ttl, int16_t timeoutSeconds,
                                                 int32_t format);

#ifdef __cplusplus
}
#endif
