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
static pthread_once_t forkHandlerOnce = PTHREAD_ONCE_INIT;
/* Everything below is guarded by keptLock. */
static struct EchoChannel keptChannel = {.socket = {.fd = -1}};
static dev_t keptDevice;
static ino_t keptInode;

/* A forked child shares the parent's socket, whose replies either process could read first:
 * the child closes its copy (the parent's stays open) and opens a socket of its own when it
 * pings. Its lock may have been held by another thread of the parent, which the child lacks. */
static void ForgetInheritedSocket(void) {
    if (keptChannel.socket.fd >= 0) {
        close(keptChannel.socket.fd);
        keptChannel.socket.fd = -1;
    }
    pthread_mutex_init(&keptLock, NULL);
}

static void RegisterForkHandler(void) {
    (void)pthread_atfork(NULL, NULL, ForgetInheritedSocket);
}

/* Several threads of one process may ping at once over raw sockets, which all see every echo
 * reply of the host; the thread id keeps their identifiers apart. The main thread's id is the
 * process id, and folding the high half in keeps ids up to 2^16 unchanged. */
static uint16_t ThreadIdentifier(void) {
    uint32_t tid = (uint32_t)gettid();
    return (uint16_t)(tid ^ (tid >> 16));
}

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
    channel->identifier = 0;
    channel->filtered = channel->socket.datagram; /* the kernel keeps to the socket's identifier */
    if (!channel->socket.datagram) {
        uint32_t pid = (uint32_t)getpid();
        channel->identifier = channel->kept ? (uint16_t)pid : ThreadIdentifier();
        channel->filtered = FilterEchoReplies(&channel->socket, channel->identifier);
    }
    channel->reused = false;
    return CHANNEL_OK;
}

/* Whether the kept descriptor is still the socket this library opened: the caller may have
 * closed it, and the number may now stand for another file. */
static bool KeptSocketIsOurs(void) {
    struct stat status;
    return fstat(keptChannel.socket.fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_dev == keptDevice && status.st_ino == keptInode;
}

static enum ChannelError AcquireKept(int ttl, int* error) {
    if (keptChannel.socket.fd >= 0 && !KeptSocketIsOurs()) {
        keptChannel.socket.fd = -1; /* no longer ours to close */
    }
    if (keptChannel.socket.fd < 0) {
        keptChannel.kept = true;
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
    pthread_once(&forkHandlerOnce, RegisterForkHandler);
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
    if (!channel->reused || channel->filtered) {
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
