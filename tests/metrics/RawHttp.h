#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

struct RawReply {
    int status = 0;
    // Lower-cased as a whole, values included, so callers must search with lower-case text.
    QByteArray headers;
    QByteArray body;
};

// A blocking TCP connection to the loopback port; -1 when refused. Reads
// give up after `timeoutSeconds`.
inline int RawConnect(quint16 port, int timeoutSeconds = 5) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{timeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` as it is and reads the answer, which ends after
// Content-Length bytes of body (or when the server closes).
inline RawReply RawExchange(quint16 port, const QByteArray& request) {
    RawReply r;
    const int fd = RawConnect(port);
    if (fd < 0)
        return r;
    (void)!send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    QByteArray all;
    char buffer[4096];
    qsizetype split = -1;
    qsizetype length = -1;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, n);
        if (split < 0 && (split = all.indexOf("\r\n\r\n")) >= 0) {
            r.headers = all.left(split).toLower();
            const qsizetype at = r.headers.indexOf("content-length:");
            length = at < 0 ? 0 : r.headers.mid(at + 15).split('\r').first().trimmed().toLongLong();
        }
        if (split >= 0 && all.size() - split - 4 >= length)
            break;
    }
    close(fd);
    if (!all.startsWith("HTTP/1.") || split < 0)
        return r;
    r.status = all.mid(9, 3).toInt();
    r.body = all.mid(split + 4, length);
    return r;
}

// A plain blocking HTTP/1.1 request, independent of any Qt event loop.
inline RawReply RawRequest(quint16 port, const QByteArray& method, const QByteArray& path) {
    return RawExchange(port, method + ' ' + path +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
}

// True once the server has closed the connection (a read sees its end).
inline bool RawClosedByServer(int fd) {
    char byte;
    for (;;) {
        const ssize_t n = read(fd, &byte, 1);
        if (n == 0)
            return true;
        if (n < 0)
            return false;  // timed out
    }
}
