#define _GNU_SOURCE
#include "pinglib/echo_channel.h"

#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pinglib/echo_packet.h"

/* Enough to empty a receive queue of ordinary size without letting a flood hold the caller. */
#define DRAIN_LIMIT 256

static pthread_mutex_t keptLock = PTHREAD_MUTEX_INITIALIZER;
/* Everything below is guarded by keptLock. */
static struct EchoChannel keptChannel = {.socket = {.fd = -1}};
static pid_t keptPid;
static dev_t keptDevice;
static ino_t keptInode;

static void FreeBuffers(struct EchoChannel* channel) {
    free(channel->request);
    free(channel->reply);
    channel->request = NULL;
    channel->reply = NULL;
}

static enum ChannelError OpenChannel(struct EchoChannel* channel, int ttl, int* error) {
    if (channel->request == NULL) {
        channel->request = calloc(1, ECHO_BUFFER_SIZE);
    }
    if (channel->reply == NULL) {
        channel->reply = calloc(1, ECHO_BUFFER_SIZE);
    }
    if (channel->request == NULL || channel->reply == NULL) {
        *error = errno;
        FreeBuffers(channel);
        return CHANNEL_ALLOC_FAILED;
    }
    int opened = OpenIcmpSocket(&channel->socket, ttl);
    if (opened != 0) {
        channel->socket.fd = -1;
        *error = opened;
        return CHANNEL_SOCKET_FAILED;
    }
    channel->ttl = ttl;
    channel->datagramIdentifier = 0;
    channel->reused = false;
    return CHANNEL_OK;
}

/* Whether the kept descriptor is still the socket this library opened, in this process. The
 * caller may have closed it and the number may now stand for another file; a forked child
 * shares the parent's socket, whose replies the parent may read first. */
static bool KeptSocketIsOurs(void) {
    if (keptChannel.socket.fd < 0 || keptPid != getpid()) {
        return false;
    }
    struct stat status;
    return fstat(keptChannel.socket.fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_dev == keptDevice && status.st_ino == keptInode;
}

static void ForgetKeptSocket(void) {
    if (keptChannel.socket.fd >= 0 && keptPid != getpid()) {
        /* Inherited: the copy in this process still names the parent's socket, so closing it
         * here leaves the parent's untouched. */
        struct stat status;
        if (fstat(keptChannel.socket.fd, &status) == 0 && status.st_dev == keptDevice &&
            status.st_ino == keptInode) {
            close(keptChannel.socket.fd);
        }
    }
    /* Otherwise the number is no longer ours to close. */
    keptChannel.socket.fd = -1;
}

static enum ChannelError AcquireKept(int ttl, int* error) {
    if (keptChannel.socket.fd >= 0 && !KeptSocketIsOurs()) {
        ForgetKeptSocket();
    }
    if (keptChannel.socket.fd < 0) {
        enum ChannelError opened = OpenChannel(&keptChannel, ttl, error);
        if (opened != CHANNEL_OK) {
            return opened;
        }
        struct stat status;
        if (fstat(keptChannel.socket.fd, &status) != 0) {
            *error = errno;
            close(keptChannel.socket.fd);
            keptChannel.socket.fd = -1;
            return CHANNEL_SOCKET_FAILED;
        }
        keptPid = getpid();
        keptDevice = status.st_dev;
        keptInode = status.st_ino;
    } else {
        keptChannel.reused = true;
    }
    if (keptChannel.ttl != ttl) {
        (void)setsockopt(keptChannel.socket.fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        keptChannel.ttl = ttl;
    }
    keptChannel.kept = true;
    return CHANNEL_OK;
}

enum ChannelError AcquireEchoChannel(struct EchoChannel** channel, int ttl, int* error) {
    *channel = NULL;
    if (pthread_mutex_trylock(&keptLock) == 0) {
        enum ChannelError acquired = AcquireKept(ttl, error);
        if (acquired != CHANNEL_OK) {
            pthread_mutex_unlock(&keptLock);
            return acquired;
        }
        *channel = &keptChannel;
        return CHANNEL_OK;
    }
    /* Another thread is inside an echo: waiting for it could take its whole time-out. */
    struct EchoChannel* own = calloc(1, sizeof *own);
    if (own == NULL) {
        *error = errno;
        return CHANNEL_ALLOC_FAILED;
    }
    own->socket.fd = -1;
    enum ChannelError opened = OpenChannel(own, ttl, error);
    if (opened != CHANNEL_OK) {
        FreeBuffers(own);
        free(own);
        return opened;
    }
    *channel = own;
    return CHANNEL_OK;
}

void ReleaseEchoChannel(struct EchoChannel* channel, bool broken) {
    if (channel == NULL) {
        return;
    }
    if (!channel->kept) {
        close(channel->socket.fd);
        FreeBuffers(channel);
        free(channel);
        return;
    }
    if (broken) {
        close(channel->socket.fd);
        channel->socket.fd = -1;
    }
    pthread_mutex_unlock(&keptLock);
}

void DrainEchoChannel(const struct EchoChannel* channel) {
    if (!channel->reused) {
        return;
    }
    for (int i = 0; i < DRAIN_LIMIT; ++i) {
        if (recv(channel->socket.fd, channel->reply, ECHO_BUFFER_SIZE, MSG_DONTWAIT) < 0 &&
            errno != EINTR) {
            return;
        }
    }
}

bool IsBrokenSocketError(int error) {
    return error == EBADF || error == ENOTSOCK;
}
