/*
 * Serves small HTTP requests without a body from a thread of its own, which runs the event loop
 * and owns the listening server and its connections. A connection reads a head, passes the request
 * to the handler with a reply function, and reads no further until the answer is there. The reply
 * function may be called from another thread: it posts the answer to the server's thread, where
 * the connection is looked up by its id. Construction waits for that thread to start; destruction
 * cuts off replies first, then stops the thread.
 */
#include "metrics/HttpEndpoint.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Held jointly by the endpoint, the server and the connections; reply functions keep just a weak
// reference. `mutex` guards `context`, while `handler` and `limits` are set before the thread
// starts and stay as they are.
struct HttpEndpoint::Shared {
    Handler handler;
    Limits limits;
    std::mutex mutex;
    QObject* context = nullptr;  // null once the server's thread winds down
    // Atomic because OpenConnections may read it from outside the server's thread.
    std::atomic<int> open{0};
};

namespace {

const char* StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Status";
    }
}

// `length` is that of the body even when a HEAD request gets none, as HTTP allows.
QByteArray ResponseHead(int status, const QByteArray& contentType, qsizetype length, bool close) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\n";
    // HTTP requires the Allow header with this status.
    if (status == 405)
        head += "Allow: GET, HEAD\r\n";
    head += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(length) +
            "\r\n";
    if (close)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// Limits connections to a sixteenth of the process's descriptors: with 1024, a wish for 100
// becomes 64 and one for 20 stays; with 8 the share is 0 and is raised to 1. `wanted` must be at
// least 1, since std::clamp needs ordered bounds.
int DescriptorShare(int wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    return std::clamp(static_cast<int>(limit.rlim_cur / 16), 1, wanted);
}

}  // namespace

// One peer: reads one request head at a time and answers it before the next.
class HttpConnection : public QObject {
  public:
    HttpConnection(QTcpSocket* socket, std::shared_ptr<HttpEndpoint::Shared> shared, uint64_t id)
        : socket_(socket), shared_(std::move(shared)), id_(id) {
        // The name is the key under which the reply function finds this connection again.
        setObjectName(QStringLiteral("c%1").arg(id));
        socket_->setParent(this);
        // Qt stops reading from the kernel once this much waits unread.
        socket_->setReadBufferSize(shared_->limits.maxHeadBytes + 1);
        idle_.setSingleShot(true);
        QObject::connect(&idle_, &QTimer::timeout, this, [this] { Drop(); });
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] { Drop(); });
        // The socket is dropped once the last byte of a closing answer has left Qt's buffer.
        QObject::connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (closing_ && socket_->bytesToWrite() == 0)
                Drop();
        });
        // Arriving bytes do not restart this timer, so idleMs bounds the time for a whole head and
        // not the gap between two pieces of it.
        idle_.start(shared_->limits.idleMs);
    }
    // Matches the increment in incomingConnection, so a place is free again when the object is
    // deleted, not when Drop is called.
    ~HttpConnection() override { --shared_->open; }

    void Answer(const HttpResponse& response) {
        // An answer that comes with no request waiting, or after the peer has gone, is ignored.
        if (!waiting_ || dropped_)
            return;
        waiting_ = false;
        Send(response.status, response.contentType, response.body, !keepAlive_);
        if (!closing_) {
            idle_.start(shared_->limits.idleMs);
            // Needed because Read returned early while the handler was at work, and readyRead may
            // not come again for bytes that already lie there.
            Read();  // a request that came meanwhile
        }
    }

  private:
    void Read() {
        if (waiting_ || closing_ || dropped_)
            return;
        const int most = shared_->limits.maxHeadBytes;
        // One byte over the limit is enough to tell that a head is too long: with a limit of 8192
        // and 8000 bytes held, at most 193 more are read.
        buffer_ += socket_->read(std::max<qint64>(0, most + 1 - buffer_.size()));
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer_.size() > most)
                Refuse(431);
            return;
        }
        // The end mark counts too: found at 8189 it ends at 8193, one more than a limit of 8192.
        if (end + 4 > most) {
            Refuse(431);
            return;
        }
        const QByteArray head = buffer_.left(end);
        // What follows the head stays in the buffer as the start of the next request.
        buffer_.remove(0, end + 4);
        Handle(head);
    }

    void Handle(const QByteArray& head) {
        // Lines end in "\r\n"; the "\r" that this split leaves behind goes with the trimming
        // below.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() != 3 || !first[1].startsWith('/')) {
            Refuse(400);
            return;
        }
        const QByteArray& version = first[2];
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            Refuse(version.startsWith("HTTP/") ? 505 : 400);
            return;
        }
        HttpRequest request;
        request.method = first[0];
        // HTTP/1.1 keeps the connection unless a header says close; after an HTTP/1.0 request it
        // is closed.
        keepAlive_ = version == "HTTP/1.1";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            // Refuses a line without a colon and one with nothing before it.
            if (colon <= 0) {
                Refuse(400);
                return;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qlonglong length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    Refuse(400);
                    return;
                }
                // Bodies are not read, so the bytes of one would be taken for the next request
                // head. A length of 0 announces none and is accepted.
                if (length > 0) {
                    Refuse(413);
                    return;
                }
            } else if (name == "transfer-encoding") {
                Refuse(413);
                return;
            } else if (name == "connection" && value.toLower().contains("close")) {
                keepAlive_ = false;
            } else if (name == "x-prometheus-scrape-timeout-seconds") {
                request.scrapeTimeout = value;
            }
        }
        if (request.method != "GET" && request.method != "HEAD") {
            Refuse(405);
            return;
        }
        // Kept for Send, which runs later, when the answer arrives.
        head_ = request.method == "HEAD";
        const QByteArray& target = first[1];
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        waiting_ = true;
        // While the handler has the request, no timer of this connection runs; Answer starts it
        // again.
        idle_.stop();
        std::weak_ptr<HttpEndpoint::Shared> weak = shared_;
        const uint64_t id = id_;
        // The handler runs on the server's thread, so the time it takes before returning holds up
        // the other connections as well.
        shared_->handler(request, [weak, id](HttpResponse response) {
            const auto shared = weak.lock();
            if (!shared)
                return;
            // Held until the call is posted, so the destructor cannot take the context away
            // between the check and the use.
            std::lock_guard lock(shared->mutex);
            if (!shared->context)
                return;
            QMetaObject::invokeMethod(
                shared->context,
                [context = shared->context, id, response = std::move(response)] {
                    // Looked up by id and not kept as a pointer, since the connection may be gone
                    // by now; ids come from a rising serial, so a late answer does not reach a
                    // newer peer.
                    if (auto* c = context->findChild<HttpConnection*>(
                            QStringLiteral("c%1").arg(id), Qt::FindDirectChildrenOnly))
                        c->Answer(response);
                },
                Qt::QueuedConnection);
        });
    }

    // Closes each time, as what follows a refused head cannot be relied on to start a new request.
    // head_ is reset because it may still be set from an earlier HEAD request.
    void Refuse(int status) {
        keepAlive_ = false;
        head_ = false;
        Send(status, "text/plain; charset=utf-8", QByteArray(StatusText(status)) + '\n', true);
    }

    void Send(int status, const QByteArray& type, const QByteArray& body, bool close) {
        socket_->write(ResponseHead(status, type, body.size(), close));
        if (!head_)
            socket_->write(body);
        if (close) {
            closing_ = true;
            // A peer that does not take the answer is not waited for long.
            idle_.start(shared_->limits.idleMs);
            // With nothing left to write, no further bytesWritten would come to trigger the drop.
            if (socket_->bytesToWrite() == 0)
                Drop();
        }
    }

    void Drop() {
        // abort() can emit disconnected, which calls Drop again; the flag is set before it for
        // that reason.
        if (dropped_)
            return;
        dropped_ = true;
        idle_.stop();
        socket_->abort();
        // Not deleted at once, because Drop runs inside signals of the socket and the timer, which
        // are parts of this object.
        deleteLater();
    }

    QTcpSocket* socket_;
    std::shared_ptr<HttpEndpoint::Shared> shared_;
    uint64_t id_;
    QTimer idle_;
    QByteArray buffer_;
    bool waiting_ = false;  // a handler has the request
    bool keepAlive_ = true;
    bool head_ = false;
    // The last answer is written; nothing more is read.
    bool closing_ = false;
    bool dropped_ = false;
};

// Accepts at most the cap of connections; one more is told 503 and closed at
// once, so that it holds a descriptor for no longer than the accept.
class BoundedTcpServer : public QTcpServer {
  public:
    BoundedTcpServer(std::shared_ptr<HttpEndpoint::Shared> shared, QObject* context)
        : shared_(std::move(shared)), context_(context) {
        // Out of descriptors: Qt stops accepting; try again a little later.
        QObject::connect(this, &QTcpServer::acceptError, this,
                         [this] { QTimer::singleShot(500, this, [this] { resumeAccepting(); }); });
    }

  protected:
    // Takes the place of Qt's queue of pending connections: each accepted descriptor becomes an
    // HttpConnection here or is closed.
    void incomingConnection(qintptr descriptor) override {
        const int fd = static_cast<int>(descriptor);
        // Connections are added and deleted on the server's thread, so the count cannot rise
        // between this check and the increment below.
        if (shared_->open.load() >= shared_->limits.maxConnections) {
            static const char kBusy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(fd);
            return;
        }
        auto* socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(fd);
            return;
        }
        ++shared_->open;
        const uint64_t id = ++serial_;
        auto* connection = new HttpConnection(socket, shared_, id);
        // As direct children of the context, connections are found by the reply function and
        // deleted when the endpoint stops.
        connection->setParent(context_);
    }

  private:
    std::shared_ptr<HttpEndpoint::Shared> shared_;
    QObject* context_;
    uint64_t serial_ = 0;
};

HttpEndpoint::HttpEndpoint(Handler handler) : HttpEndpoint(std::move(handler), Limits{}) {}

HttpEndpoint::HttpEndpoint(Handler handler, Limits limits)
    : shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    // Reduced before it is stored, so the server, the accept check and MaxConnections use the same
    // cap.
    limits.maxConnections = DescriptorShare(limits.maxConnections);
    shared_->limits = limits;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread([this, &started] {
        pthread_setname_np(pthread_self(), "http");
        QEventLoop loop;
        QObject context;
        // Both pointers lead to locals of the thread and hold until loop.exec() has returned.
        loop_ = &loop;
        context_ = &context;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->context = &context;
        }
        // Comes after the pointers are set, so Listen and the destructor can use them once the
        // constructor is done. A call posted before exec() starts waits in the queue.
        started.set_value();
        loop.exec();
        // Connections are children of the context and go with it.
    });
    running.wait();
}

HttpEndpoint::~HttpEndpoint() {
    {
        // From here on a late reply finds no context and is discarded.
        std::lock_guard lock(shared_->mutex);
        shared_->context = nullptr;
    }
    // Sockets must be deleted on the thread they live in. The call blocks until that is done, so
    // the endpoint must not be destroyed from its own thread, for instance in the handler.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            // The server goes first, so no new connection is accepted while the others are
            // deleted.
            delete tcp_;
            tcp_ = nullptr;
            qDeleteAll(context_->children());
            loop_->quit();
        },
        Qt::BlockingQueuedConnection);
    thread_.join();
}

bool HttpEndpoint::Listen(const ListenAddress& where, const QString& what, QString* error) {
    bool ok = false;
    // Blocks until the server's thread has tried to listen, which is why the lambda may use the
    // caller's variables by reference. Calling this from the handler would deadlock.
    QMetaObject::invokeMethod(
        context_,
        [&] {
            // Still owned here while listen() can fail, so a failed server is deleted on the way
            // out.
            auto tcp = std::make_unique<BoundedTcpServer>(shared_, context_);
            // The kernel's queue, not ours, holds what waits to be accepted.
            tcp->setMaxPendingConnections(shared_->limits.maxConnections);
            if (!tcp->listen(where.address, where.port)) {
                if (error)
                    *error = QStringLiteral("cannot serve %1 on %2: %3")
                                 .arg(what, where.ToString(), tcp->errorString());
                return;
            }
            // The port really in use, which matters when port 0 let the system choose one.
            port_ = tcp->serverPort();
            tcp_ = tcp.release();
            ok = true;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

// The cap after DescriptorShare, which can be lower than the one asked for.
int HttpEndpoint::MaxConnections() const {
    return shared_->limits.maxConnections;
}

int HttpEndpoint::OpenConnections() const {
    return shared_->open.load();
}
