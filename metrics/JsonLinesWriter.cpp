#include "metrics/JsonLinesWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include "metrics/JsonEvents.h"

JsonLinesWriter::~JsonLinesWriter() {
    Close();
}

void JsonLinesWriter::Fail(const QString& what, int error) {
    error_ = QStringLiteral("%1 %2: %3").arg(what, path_, QString::fromLocal8Bit(strerror(error)));
}

bool JsonLinesWriter::Open(const QString& path) {
    Close();
    path_ = path;
    error_.clear();
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO without a reader cannot hold the run up.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        Fail(QStringLiteral("cannot open the JSON Lines file"), errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = errno;
        ::close(fd);
        if (S_ISREG(st.st_mode))
            Fail(QStringLiteral("cannot open the JSON Lines file"), why);
        else
            error_ = QStringLiteral("the JSON Lines file %1 is not a regular file").arg(path_);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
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
            if (left != size && fstat(fd_, &now) == 0)
                (void)ftruncate(fd_, now.st_size - (size - left));
            Fail(QStringLiteral("cannot write the JSON Lines file"), why);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}
