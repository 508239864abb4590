#define _GNU_SOURCE
#include "pinglib/kavelin_ping.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "pinglib/echo_channel.h"
#include "pinglib/echo_packet.h"
#include "pinglib/icmp_socket.h"
#include "pinglib/ping_clock.h"

#define DEFAULT_TTL 128
/* Foreign datagrams still read once the time-out has run out, so that a reply already queued
 * is found while a flood of other ICMP traffic cannot hold the caller much longer. */
#define DRAIN_AFTER_DEADLINE 64

static void Report(char* out, int32_t outSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

static void Report(char* out, int32_t outSize, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    /* vsnprintf cuts and terminates within outSize. */
    (void)vsnprintf(out, (size_t)outSize, format, arguments);
    va_end(arguments);
}

static int EffectiveTtl(int16_t ttl) {
    return ttl >= 1 && ttl <= 255 ? ttl : DEFAULT_TTL;
}

static bool ResolveHost(const char* host, struct sockaddr_in* destination) {
    memset(destination, 0, sizeof *destination);
    destination->sin_family = AF_INET;
    /* A dotted address resolves to itself; asking the resolver costs more than an echo to a
     * near host. Other forms ("127.1") still go to the resolver. */
    if (inet_pton(AF_INET, host, &destination->sin_addr) == 1) {
        return true;
    }
    struct addrinfo hints;
    struct addrinfo* found = NULL;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host, NULL, &hints, &found) != 0 || found == NULL) {
        return false;
    }
    memcpy(destination, found->ai_addr, sizeof *destination);
    destination->sin_port = 0;
    freeaddrinfo(found);
    return true;
}

/* Returns 0 once sent, else the errno, with the failure text written. */
static int SendRequest(const struct IcmpSocket* icmpSocket, const uint8_t* message, int32_t length,
                       const struct sockaddr_in* destination, char* out, int32_t outSize) {
    ssize_t sent;
    do {
        sent = sendto(icmpSocket->fd, message, (size_t)length, 0,
                      (const struct sockaddr*)destination, sizeof *destination);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) {
        return 0;
    }
    int error = errno;
    if (error == ETIMEDOUT) {
        Report(out, outSize, "timed out\n");
    } else {
        Report(out, outSize, "sendto failed: %d\n", error);
    }
    return error;
}

/* What one echo exchange learned: a reply with its figures, or a failure text already written
 * into the caller's buffer. */
struct EchoOutcome {
    bool replied;
    struct sockaddr_in from;
    int32_t bytes;
    int32_t milliseconds;
    int64_t microseconds;
    int32_t ttl;
    bool kernelTimestamp;
};

/* Nanoseconds of the two clocks just before the request leaves. */
struct SendTime {
    int64_t monotonic;
    int64_t realtime;
};

static int64_t Nanoseconds(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* The round trip ends at the kernel's receive timestamp when the socket gave one: it leaves out
 * the wake-up of this thread. That stamp is wall-clock time, so it counts only while it agrees
 * with the monotonic clock (no clock step in between). */
static void TakeRoundTrip(const struct SendTime* sent, int64_t receivedMonotonic,
                          const struct IcmpDatagram* reply, struct EchoOutcome* outcome) {
    int64_t monotonic = receivedMonotonic - sent->monotonic;
    int64_t rtt = monotonic;
    outcome->kernelTimestamp = false;
    if (reply->hasTimestamp) {
        int64_t stamped = (int64_t)reply->received.tv_sec * 1000000000 + reply->received.tv_nsec -
                          sent->realtime;
        if (stamped >= 0 && stamped <= monotonic + 1000000) {
            rtt = stamped < monotonic ? stamped : monotonic;
            outcome->kernelTimestamp = true;
        }
    }
    outcome->microseconds = (rtt + 500) / 1000;
}

static void TakeReply(const struct SendTime* sent, uint32_t timestamp,
                      const struct IcmpDatagram* reply, struct EchoOutcome* outcome) {
    int64_t now = Nanoseconds(CLOCK_MONOTONIC);
    TakeRoundTrip(sent, now, reply, outcome);
    /* The tick count is the same clock in milliseconds. */
    outcome->milliseconds = (int32_t)((uint32_t)(now / 1000000) - timestamp);
    outcome->replied = true;
    outcome->from = reply->from;
    outcome->bytes = reply->reportedBytes;
    outcome->ttl = reply->ttl;
}

/* Waits for this request's echo reply until the time-out has run out in total, passing over
 * every other datagram: a raw socket also receives other programs' replies. Returns false when
 * the socket itself failed. */
static bool AwaitReply(const struct IcmpSocket* icmpSocket, uint8_t* buffer, uint16_t identifier,
                       uint32_t timestamp, const struct SendTime* sent,
                       const struct sockaddr_in* destination, int16_t timeoutSeconds,
                       struct EchoOutcome* outcome, char* out, int32_t outSize) {
    /* Counted from the send. */
    int64_t deadline = sent->monotonic / 1000 +
                       (int64_t)(timeoutSeconds > 0 ? timeoutSeconds : 0) * 1000000;
    int drainedAfterDeadline = 0;
    /* A near host's reply is often queued by the time the send returns: read before waiting. */
    bool waitFirst = false;
    for (;; waitFirst = true) {
        if (waitFirst) {
            int64_t remaining = deadline - MonotonicMicroseconds();
            if (remaining <= 0) {
                if (drainedAfterDeadline++ > DRAIN_AFTER_DEADLINE) {
                    Report(out, outSize, "Request timed out.");
                    return true;
                }
                remaining = 0;
            }
            struct pollfd wait = {.fd = icmpSocket->fd, .events = POLLIN};
            int ready = poll(&wait, 1, (int)((remaining + 999) / 1000)); /* rounded up */
            if (ready > 0 && (wait.revents & POLLNVAL) != 0) {
                ready = -1;
                errno = EBADF;
            }
            if (ready < 0) {
                int error = errno;
                if (error == EINTR) {
                    continue;
                }
                Report(out, outSize, "select() - WSAError: %ld", (long)error);
                return !IsBrokenSocketError(error);
            }
            if (ready == 0) {
                if (remaining > 0) {
                    continue; /* poll may wake a little early; the deadline decides */
                }
                Report(out, outSize, "Request timed out.");
                return true;
            }
        }
        struct IcmpDatagram datagram;
        if (!ReceiveIcmp(icmpSocket, buffer, ECHO_BUFFER_SIZE, &datagram)) {
            continue;
        }
        if (!datagram.complete) {
            if (datagram.from.sin_addr.s_addr == destination->sin_addr.s_addr) {
                char address[INET_ADDRSTRLEN] = "";
                inet_ntop(AF_INET, &datagram.from.sin_addr, address, sizeof address);
                Report(out, outSize, "Too few bytes from %s\n", address);
                return true;
            }
            continue;
        }
        if (IsEchoReplyTo(datagram.message, datagram.messageLength, identifier, timestamp)) {
            TakeReply(sent, timestamp, &datagram, outcome);
            return true;
        }
    }
}

/* Sends the request and waits for its reply. Returns false when the socket itself failed. */
static bool Exchange(struct EchoChannel* channel, const struct sockaddr_in* destination,
                     int32_t size, int16_t timeoutSeconds, struct EchoOutcome* outcome, char* out,
                     int32_t outSize) {
    const struct IcmpSocket* icmpSocket = &channel->socket;
    int32_t length = EchoMessageLength(size);
    uint16_t identifier = channel->identifier; /* the kernel's own on a datagram socket */
    DrainEchoChannel(channel);
    uint32_t timestamp = TickCount();
    BuildEchoRequest(channel->request, length, identifier, timestamp);
    struct SendTime sent = {Nanoseconds(CLOCK_MONOTONIC), Nanoseconds(CLOCK_REALTIME)};
    int error = SendRequest(icmpSocket, channel->request, length, destination, out, outSize);
    if (error != 0) {
        return !IsBrokenSocketError(error);
    }
    if (icmpSocket->datagram) {
        if (channel->identifier == 0) {
            channel->identifier = DatagramSocketIdentifier(icmpSocket);
        }
        identifier = channel->identifier;
    }
    return AwaitReply(icmpSocket, channel->reply, identifier, timestamp, &sent, destination,
                      timeoutSeconds, outcome, out, outSize);
}

/* One echo. On a reply the outcome holds its figures; otherwise the failure text is in out. */
static void Echo(const char* host, int32_t size, int16_t ttl, int16_t timeoutSeconds,
                 struct EchoOutcome* outcome, char* out, int32_t outSize) {
    for (int attempt = 0;; ++attempt) {
        memset(outcome, 0, sizeof *outcome);
        out[0] = '\0';
        struct EchoChannel* channel = NULL;
        int error = 0;
        switch (AcquireEchoChannel(&channel, EffectiveTtl(ttl), &error)) {
            case CHANNEL_SOCKET_FAILED:
                Report(out, outSize, "WSASocket() failed: %d\n", error);
                return;
            case CHANNEL_ALLOC_FAILED:
                Report(out, outSize, "HeapAlloc failed %d\n", error);
                return;
            case CHANNEL_OK:
                break;
        }
        struct sockaddr_in destination;
        if (host == NULL || !ResolveHost(host, &destination)) {
            Report(out, outSize, "Unable to resolve %s\n", host != NULL ? host : "");
            ReleaseEchoChannel(channel, false);
            return;
        }
        bool reused = channel->reused;
        bool usable = Exchange(channel, &destination, size, timeoutSeconds, outcome, out, outSize);
        ReleaseEchoChannel(channel, !usable);
        /* A kept socket that went bad since the last call is no fault of this echo. */
        if (usable || !reused || attempt > 0) {
            return;
        }
    }
}

void Ping(char* out, int32_t outSize, const char* host, int32_t size, int16_t ttl,
          int16_t timeoutSeconds, int32_t format) {
    if (out == NULL || outSize <= 0) {
        return; /* nowhere to report to */
    }
    struct EchoOutcome outcome;
    Echo(host, size, ttl, timeoutSeconds, &outcome, out, outSize);
    if (!outcome.replied) {
        return;
    }
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &outcome.from.sin_addr, address, sizeof address);
    if (format == 1) {
        Report(out, outSize, "Reply from %s: %d bytes, time: %d ms, TTL: %d ms", address,
               outcome.bytes, outcome.milliseconds, outcome.ttl);
    } else {
        Report(out, outSize, "%s,, %d, %d, %d", address, outcome.bytes, outcome.milliseconds,
               outcome.ttl);
    }
}

int32_t PingEcho(struct KavelinEcho* echo, int32_t echoSize, const char* host, int32_t size,
                 int16_t ttl, int16_t timeoutSeconds) {
    if (echo == NULL || echoSize < (int32_t)sizeof *echo) {
        return -1;
    }
    memset(echo, 0, sizeof *echo);
    struct EchoOutcome outcome;
    Echo(host, size, ttl, timeoutSeconds, &outcome, echo->failure, (int32_t)sizeof echo->failure);
    if (!outcome.replied) {
        return 0;
    }
    echo->failure[0] = '\0';
    echo->replied = 1;
    inet_ntop(AF_INET, &outcome.from.sin_addr, echo->address, sizeof echo->address);
    echo->bytes = outcome.bytes;
    echo->milliseconds = outcome.milliseconds;
    echo->microseconds = outcome.microseconds;
    echo->ttl = outcome.ttl;
    echo->kernelTimestamp = outcome.kernelTimestamp ? 1 : 0;
    return 1;
}
