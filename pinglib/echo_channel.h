#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <sys/types.h>

#include "pinglib/icmp_socket.h"

/* An ICMP socket with the two echo buffers. One is kept for the process between calls, so that
 * an echo costs a send and a receive instead of a socket set up and torn down (and so that the
 * socket outlives a capability given up after it was opened); a caller that finds it in use by
 * another thread gets one of its own for the call. */
struct EchoChannel {
    struct IcmpSocket socket;
    int ttl; /* the IP_TTL the socket sends with */
    /* The echo identifier: on a raw socket the process's (the kept channel) or the thread's (a
     * channel of one call's own); on a datagram socket the kernel's, 0 until the first send. */
    uint16_t identifier;
    bool filtered; /* the kernel lets only this identifier's replies in */
    uint8_t* request;
    uint8_t* reply;
    bool kept;   /* the process's channel, held under its lock */
    bool reused; /* opened by an earlier call */
};

enum ChannelError {
    CHANNEL_OK = 0,
    CHANNEL_SOCKET_FAILED, /* error: the errno of opening the socket */
    CHANNEL_ALLOC_FAILED,  /* error: the errno of the allocation */
};

/* Takes the process's channel (opening it when needed) or a channel of this call's own, with
 * the time-to-live set. On failure *error holds the errno and nothing needs releasing. */
enum ChannelError AcquireEchoChannel(struct EchoChannel** channel, int ttl, int* error);

/* Gives the channel back. broken: its socket failed in a way that a new socket would not, so
 * the kept one is closed and the next call opens another. */
void ReleaseEchoChannel(struct EchoChannel* channel, bool broken);

/* Drops the datagrams queued on a reused raw socket that has no filter: every echo reply of
 * the host reaches it, and would otherwise fill its receive queue between two calls. */
void DrainEchoChannel(const struct EchoChannel* channel);

/* True for a send or wait error that says the descriptor is no longer a usable socket. */
bool IsBrokenSocketError(int error);
