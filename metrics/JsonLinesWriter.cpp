#include "metrics/JsonLinesWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>

namespace {

// Blocks SIGPIPE in this thread while a stream is written, and takes back a
// SIGPIPE that the write raised meanwhile.
class StreamSignalGuard {
  public:
    explicit StreamSignalGuard(bool active) : active_(active) {
        if (!active_)
            return;
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // One that was pending already is not ours to take.
        active_ = sigismember(&pending, SIGPIPE) != 1 &&
                  pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~StreamSignalGuard() {
        if (!active_)
            return;
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    StreamSignalGuard(const StreamSignalGuard&) = delete;
    StreamSignalGuard& operator=(const StreamSignalGuard&) = delete;

  private:
    bool active_;
    sigset_t pipe_{};
    sigset_t old_{};
};

}  // namespace

JsonLinesWriter::~JsonLinesWriter() {
    Close();
}

void JsonLinesWriter::Fail(const QString& what, int error) {
    error_ = QStringLiteral("%1 %2: %3").arg(what, path_, QString::fromLocal8Bit(strerror(error)));
}

bool JsonLinesWriter::Open(const QString& path, bool streams) {
    Close();
    path_ = path;
    error_.clear();
    stream_ = false;
    if (streams && path == QLatin1String("-")) {
        fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0)
            Fail(QStringLiteral("cannot write the JSON Lines to standard output"), errno);
        stream_ = fd_ >= 0;
        return stream_;
    }
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO without a reader cannot hold the run up.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        Fail(QStringLiteral("cannot open the JSON Lines file"), errno);
        return false;
    }
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    const bool stream =
        streams && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
    if (!known || !(S_ISREG(st.st_mode) || stream)) {
        const int why = errno;
        ::close(fd);
        if (!known)
            Fail(QStringLiteral("cannot open the JSON Lines file"), why);
        else
            error_ = QStringLiteral("the JSON Lines file %1 is not a regular file").arg(path_);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    stream_ = stream;
    return true;
}

void JsonLinesWriter::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool JsonLinesWriter::Write(const QJsonObject& object) {
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return WriteLine(line);
}

bool JsonLinesWriter::WriteLine(const QByteArray& line) {
    if (fd_ < 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the JSON Lines file is not open");
        return false;
    }
    // A pipe whose reader has gone raises SIGPIPE, which would end the run
    // without its results: held back here, the write fails with EPIPE instead.
    StreamSignalGuard guard(stream_);
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            // A cut line would make the rest of the file unreadable as JSON
            // Lines: what got written of it, at the end, is taken back.
            struct stat now {};
            if (!stream_ && left != line.size() && fstat(fd_, &now) == 0)
                (void)ftruncate(fd_, now.st_size - (line.size() - left));
            Fail(QStringLiteral("cannot write the JSON Lines file"), why);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}
