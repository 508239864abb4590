#pragma once

#include <netinet/in.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

/* An ICMP socket of either kind. On the datagram kind the kernel owns the echo identifier,
 * delivers only replies carrying it, and hands over the ICMP message without the IP header. */
struct IcmpSocket {
    int fd;
    bool datagram;
};

/* One received datagram, reduced to what the result line needs. */
struct IcmpDatagram {
    const uint8_t* message; /* start of the ICMP message inside the receive buffer */
    size_t messageLength;
    int32_t reportedBytes; /* the IP datagram's length, header included */
    int ttl;
    bool complete; /* at least the fixed part of an ICMP header arrived */
    struct sockaddr_in from;
    bool hasTimestamp;         /* the kernel stamped the datagram's arrival */
    struct timespec received;  /* that stamp, wall-clock time */
};

/* Opens a raw socket, or the datagram socket when raw ones are not permitted, with the request's
 * time-to-live set and receive timestamps asked for. Returns 0, or the errno that tells why: the
 * datagram socket's when the raw one was only refused for want of the right, else the raw one's. */
int OpenIcmpSocket(struct IcmpSocket* icmpSocket, int ttl);

/* On a raw socket: lets only this identifier's echo replies (and datagrams too short to tell)
 * into the socket's queue, so that other programs' replies neither wake nor fill it. Returns
 * false when the kernel refused the filter. */
bool FilterEchoReplies(const struct IcmpSocket* icmpSocket, uint16_t identifier);

/* The identifier this socket's requests carry, read after the first send. */
uint16_t DatagramSocketIdentifier(const struct IcmpSocket* icmpSocket);

/* Receives one datagram without blocking. Returns false when nothing usable was read. */
bool ReceiveIcmp(const struct IcmpSocket* icmpSocket, uint8_t* buffer, size_t capacity,
                 struct IcmpDatagram* datagram);
