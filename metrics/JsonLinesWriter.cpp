#include "metrics/JsonLinesWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "fileio/AppendOpen.h"
#include "metrics/JsonEvents.h"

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

// "-", /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name one of
// the process's own descriptors: it is taken as it is, as a shell does. The
// kernel's links behind those names lead to "pipe:[...]" and the like, which
// no path walk can follow.
int OwnDescriptorNamed(const QString& path) {
    if (path == QLatin1String("-") || path == QLatin1String("/dev/stdout"))
        return STDOUT_FILENO;
    if (path == QLatin1String("/dev/stderr"))
        return STDERR_FILENO;
    for (const QLatin1String prefix : {QLatin1String("/dev/fd/"), QLatin1String("/proc/self/fd/")}) {
        if (!path.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = path.mid(prefix.size()).toInt(&ok);
        return ok && n >= 0 ? n : -1;
    }
    return -1;
}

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
    if (const int own = streams ? OwnDescriptorNamed(path) : -1; own >= 0) {
        fd_ = fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) {
            Fail(own == STDOUT_FILENO
                     ? QStringLiteral("cannot write the JSON Lines to standard output")
                     : QStringLiteral("cannot write the JSON Lines to %1").arg(path),
                 errno);
            return false;
        }
        struct stat st {};
        stream_ = fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode);
        return true;
    }
    std::string reason;
    UniqueFd fd = OpenForAppend(QFile::encodeName(path).toStdString(),
                                streams ? AppendTarget::AlsoStream : AppendTarget::RegularFile,
                                &reason);
    if (!fd.Valid()) {
        error_ = QStringLiteral("cannot open the JSON Lines file %1: %2")
                     .arg(path_, QFile::decodeName(QByteArray::fromStdString(reason)));
        return false;
    }
    struct stat st {};
    stream_ = fstat(fd.Get(), &st) == 0 && !S_ISREG(st.st_mode);
    fd_ = fd.Release();
    return true;
}

void JsonLinesWriter::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool JsonLinesWriter::Write(const QJsonObject& object) {
    return WriteLine(JsonLineOf(object));
}

bool JsonLinesWriter::WriteLine(const char* line, qsizetype size) {
    if (fd_ < 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the JSON Lines file is not open");
        return false;
    }
    // A pipe whose reader has gone raises SIGPIPE, which would end the run
    // without its results: held back here, the write fails with EPIPE instead.
    StreamSignalGuard guard(stream_);
    const char* data = line;
    qsizetype left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            // A cut line would make the rest of the file unreadable as JSON
            // Lines: what got written of it, at the end, is taken back.
            struct stat now {};
            // Should the truncation fail too, the write's own error is what is said.
            if (!stream_ && left != size && fstat(fd_, &now) == 0 &&
                ftruncate(fd_, now.st_size - (size - left)) != 0) {
            }
            Fail(QStringLiteral("cannot write the JSON Lines file"), why);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}
