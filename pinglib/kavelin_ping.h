#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one ICMP echo request to host and writes one line describing the outcome into out
 * (at most outSize bytes, the terminating NUL included). The ICMP socket and its buffers are
 * kept between calls (opened again after a fork or when the socket went bad); calls from
 * several threads at once are safe, and one that finds the socket busy uses one of its own. format 1 gives the readable line, any other value
 * the comma-separated one. */
__attribute__((visibility("default"))) void Ping(char* out, int32_t outSize, const char* host,
                                                 int32_t size, int16_t ttl, int16_t timeoutSeconds,
                                                 int32_t format);

/* The figures of one echo, as numbers. */
struct KavelinEcho {
    int32_t replied;          /* 1 when a reply came; 0: see failure */
    char address[16];         /* the replying address, dotted, NUL-terminated */
    int32_t bytes;            /* the reply's IP datagram, header included */
    int32_t milliseconds;     /* the round trip as Ping reports it (millisecond ticks) */
    int64_t microseconds;     /* the round trip from just before the send to the receive */
    int32_t ttl;              /* the TTL field of the reply */
    int32_t kernelTimestamp;  /* 1 when the receive time is the kernel's stamp of the reply */
    char failure[256];        /* without a reply: the text Ping would have written */
};

/* Sends one ICMP echo request like Ping and fills echo (echoSize is sizeof *echo; a smaller
 * size is refused). Returns 1 after a reply, 0 without one, -1 when echo cannot take the
 * figures. */
__attribute__((visibility("default"))) int32_t PingEcho(struct KavelinEcho* echo, int32_t echoSize,
                                                        const char* host, int32_t size,
                                                        int16_t ttl, int16_t timeoutSeconds);

#ifdef __cplusplus
}
#endif
