#define _GNU_SOURCE
#include "pinglib/icmp_socket.h"

#include <errno.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "pinglib/echo_packet.h"

static void ConfigureRawSocket(int fd) {
    /* Only echo replies reach this socket; without the filter every ICMP message of the host
     * would have to be read and thrown away. Best effort: the reply check does not rely on it. */
    struct icmp_filter filter = {.data = ~(1u << ICMP_TYPE_ECHO_REPLY)};
    (void)setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

int OpenIcmpSocket(struct IcmpSocket* icmpSocket, int ttl) {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool datagram = false;
    if (fd < 0) {
        int rawError = errno;
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        datagram = true;
        if (fd < 0) {
            /* A raw socket refused for want of the right says nothing about the datagram one;
             * any other failure (no descriptor left, no memory) is the one that counts. */
            return rawError == EPERM || rawError == EACCES ? errno : rawError;
        }
    }
    if (datagram) {
        int on = 1;
        (void)setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    } else {
        ConfigureRawSocket(fd);
    }
    (void)setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    int on = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on); /* best effort */
    icmpSocket->fd = fd;
    icmpSocket->datagram = datagram;
    return 0;
}

bool FilterEchoReplies(const struct IcmpSocket* icmpSocket, uint16_t identifier) {
    /* Classic BPF over the IP datagram. Half-word loads read big-endian, and the identifier
     * lies in the message in the machine's order: compare with its bytes swapped. */
    uint32_t swapped = (uint32_t)(uint16_t)((identifier >> 8) | (identifier << 8));
    struct sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                    /* X = IP header length */
        BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0),                     /* A = datagram length */
        BPF_STMT(BPF_ALU | BPF_SUB | BPF_X, 0),                    /* A = ICMP length */
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, ECHO_MIN_HEADER_LENGTH, 0, 4), /* short: take it */
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                     /* type */
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TYPE_ECHO_REPLY, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                     /* identifier */
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, swapped, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),                    /* take the whole datagram */
        BPF_STMT(BPF_RET | BPF_K, 0),                              /* leave it */
    };
    struct sock_fprog program = {.len = sizeof code / sizeof code[0], .filter = code};
    return setsockopt(icmpSocket->fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) ==
           0;
}

uint16_t DatagramSocketIdentifier(const struct IcmpSocket* icmpSocket) {
    struct sockaddr_in local;
    socklen_t localLength = sizeof local;
    memset(&local, 0, sizeof local);
    /* On failure the identifier is reported as 0. */
    if (getsockname(icmpSocket->fd, (struct sockaddr*)&local, &localLength) != 0) {
        return 0;
    }
    /* The kernel writes the bound "port" into the identifier field as it lies in memory. */
    return local.sin_port;
}

/* The TTL (datagram sockets) and the receive timestamp from the control messages. */
static void ReadControl(struct msghdr* header, struct IcmpDatagram* datagram) {
    for (struct cmsghdr* c = CMSG_FIRSTHDR(header); c != NULL; c = CMSG_NXTHDR(header, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL &&
            c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            memcpy(&datagram->ttl, CMSG_DATA(c), sizeof datagram->ttl);
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
                   c->cmsg_len >= CMSG_LEN(sizeof(struct timespec))) {
            memcpy(&datagram->received, CMSG_DATA(c), sizeof datagram->received);
            datagram->hasTimestamp = true;
        }
    }
}

bool ReceiveIcmp(const struct IcmpSocket* icmpSocket, uint8_t* buffer, size_t capacity,
                 struct IcmpDatagram* datagram) {
    /* The cmsghdr member gives the byte array the alignment that the CMSG macros need; the array
       has room for one TTL and one timestamp. */
    union {
        struct cmsghdr align;
        uint8_t bytes[CMSG_SPACE(sizeof(int)) + CMSG_SPACE(sizeof(struct timespec))];
    } control;
    struct iovec io = {.iov_base = buffer, .iov_len = capacity};
    struct msghdr header;
    memset(&header, 0, sizeof header);
    /* Leaves ttl at 0 and hasTimestamp false when the matching control message does not arrive. */
    memset(datagram, 0, sizeof *datagram);
    header.msg_name = &datagram->from;
    header.msg_namelen = sizeof datagram->from;
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control.bytes;
    header.msg_controllen = sizeof control.bytes;

    /* MSG_DONTWAIT makes an empty queue return an error at once, which ends up as false like other
       receive errors. */
    ssize_t received = recvmsg(icmpSocket->fd, &header, MSG_DONTWAIT);
    if (received < 0) {
        return false;
    }
    size_t length = (size_t)received;
    ReadControl(&header, datagram);
    if (icmpSocket->datagram) {
        datagram->message = buffer;
        datagram->messageLength = length;
        /* Adds the header the kernel removed, so both kinds report alike: a 44-byte message counts
           as 64. */
        datagram->reportedBytes = (int32_t)length + IP_HEADER_LENGTH;
        datagram->complete = length >= ECHO_MIN_HEADER_LENGTH;
        return true;
    }
    if (length < IP_HEADER_LENGTH) {
        return false;
    }
    /* The low four bits of the first byte count 32-bit words: 0x45 gives 5, thus 20 bytes. Options
       make the header longer, so the message offset cannot be fixed. */
    size_t ipHeaderLength = 4u * (buffer[0] & 0x0fu);
    if (ipHeaderLength < IP_HEADER_LENGTH || ipHeaderLength > length) {
        return false;
    }
    datagram->message = buffer + ipHeaderLength;
    datagram->messageLength = length - ipHeaderLength;
    datagram->reportedBytes = (int32_t)length;
    datagram->ttl = buffer[8];
    datagram->complete = datagram->messageLength >= ECHO_MIN_HEADER_LENGTH;
    return true;
}
