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
#include <unistd.h>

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

/* Several threads of one process may ping at once over raw sockets, which all see every echo
 * reply of the host; the thread id keeps their identifiers apart. The main thread's id is the
 * process id, and folding the high half in keeps ids up to 2^16 unchanged. */
static uint16_t CallIdentifier(void) {
    uint32_t tid = (uint32_t)gettid();
    return (uint16_t)(tid ^ (tid >> 16));
}

static bool ResolveHost(const char* host, struct sockaddr_in* destination) {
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

static bool SendRequest(const struct IcmpSocket* icmpSocket, const uint8_t* message, int32_t length,
                        const struct sockaddr_in* destination, char* out, int32_t outSize) {
    ssize_t sent;
    do {
        sent = sendto(icmpSocket->fd, message, (size_t)length, 0,
                      (const struct sockaddr*)destination, sizeof *destination);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) {
        return true;
    }
    if (errno == ETIMEDOUT) {
        Report(out, outSize, "timed out\n");
    } else {
        Report(out, outSize, "sendto failed: %d\n", errno);
    }
    return false;
}

static void ReportReply(char* out, int32_t outSize, const struct IcmpDatagram* reply,
                        uint32_t timestamp, int32_t format) {
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reply->from.sin_addr, address, sizeof address);
    int32_t roundTrip = (int32_t)(TickCount() - timestamp);
    if (format == 1) {
        Report(out, outSize, "Reply from %s: %d bytes, time: %d ms, TTL: %d ms", address,
               reply->reportedBytes, roundTrip, reply->ttl);
    } else {
        Report(out, outSize, "%s,, %d, %d, %d", address, reply->reportedBytes, roundTrip,
               reply->ttl);
    }
}

/* Waits for this request's echo reply until the time-out has run out in total, passing over
 * every other datagram: a raw socket also receives other programs' replies. */
static void AwaitReply(const struct IcmpSocket* icmpSocket, uint8_t* buffer, uint16_t identifier,
                       uint32_t timestamp, const struct sockaddr_in* destination,
                       int16_t timeoutSeconds, int32_t format, char* out, int32_t outSize) {
    int64_t deadline =
        MonotonicMicroseconds() + (int64_t)(timeoutSeconds > 0 ? timeoutSeconds : 0) * 1000000;
    int drainedAfterDeadline = 0;
    for (;;) {
        int64_t remaining = deadline - MonotonicMicroseconds();
        if (remaining <= 0) {
            if (drainedAfterDeadline++ > DRAIN_AFTER_DEADLINE) {
                Report(out, outSize, "Request timed out.");
                return;
            }
            remaining = 0;
        }
        struct pollfd wait = {.fd = icmpSocket->fd, .events = POLLIN};
        int ready = poll(&wait, 1, (int)((remaining + 999) / 1000)); /* rounded up */
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            Report(out, outSize, "select() - WSAError: %ld", (long)errno);
            return;
        }
        if (ready == 0) {
            if (remaining > 0) {
                continue; /* poll may wake a little early; the deadline decides */
            }
            Report(out, outSize, "Request timed out.");
            return;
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
                return;
            }
            continue;
        }
        if (IsEchoReplyTo(datagram.message, datagram.messageLength, identifier, timestamp)) {
            ReportReply(out, outSize, &datagram, timestamp, format);
            return;
        }
    }
}

static void Exchange(const struct IcmpSocket* icmpSocket, const struct sockaddr_in* destination,
                     uint8_t* request, uint8_t* reply, int32_t size, int16_t timeoutSeconds,
                     int32_t format, char* out, int32_t outSize) {
    int32_t length = EchoMessageLength(size);
    uint16_t identifier = icmpSocket->datagram ? 0 : CallIdentifier();
    uint32_t timestamp = TickCount();
    BuildEchoRequest(request, length, identifier, timestamp);
    if (!SendRequest(icmpSocket, request, length, destination, out, outSize)) {
        return;
    }
    if (icmpSocket->datagram) {
        identifier = DatagramSocketIdentifier(icmpSocket);
    }
    AwaitReply(icmpSocket, reply, identifier, timestamp, destination, timeoutSeconds, format, out,
               outSize);
}

void Ping(char* out, int32_t outSize, const char* host, int32_t size, int16_t ttl,
          int16_t timeoutSeconds, int32_t format) {
    if (out == NULL || outSize <= 0) {
        return; /* nowhere to report to */
    }
    out[0] = '\0';
    struct IcmpSocket icmpSocket;
    int error = OpenIcmpSocket(&icmpSocket, EffectiveTtl(ttl));
    if (error != 0) {
        Report(out, outSize, "WSASocket() failed: %d\n", error);
        return;
    }
    struct sockaddr_in destination;
    if (host == NULL || !ResolveHost(host, &destination)) {
        Report(out, outSize, "Unable to resolve %s\n", host != NULL ? host : "");
        close(icmpSocket.fd);
        return;
    }
    uint8_t* request = calloc(1, ECHO_BUFFER_SIZE);
    uint8_t* reply = calloc(1, ECHO_BUFFER_SIZE);
    if (request == NULL || reply == NULL) {
        Report(out, outSize, "HeapAlloc failed %d\n", errno);
    } else {
        Exchange(&icmpSocket, &destination, request, reply, size, timeoutSeconds, format, out,
                 outSize);
    }
    free(request);
    free(reply);
    close(icmpSocket.fd);
}
