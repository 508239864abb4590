#include "metrics/JsonLinesWriter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>

#include "fileio/AppendOpen.h"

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
    std::string reason;
    UniqueFd fd =
        OpenForAppend(QFile::encodeName(path).toStdString(), AppendTarget::RegularFile, &reason);
    if (!fd.Valid()) {
        error_ = QStringLiteral("cannot open the JSON Lines file %1: %2")
                     .arg(path_, QFile::decodeName(QByteArray::fromStdString(reason)));
        return false;
    }
    fd_ = fd.Release();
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
            if (left != line.size() && fstat(fd_, &now) == 0)
                (void)ftruncate(fd_, now.st_size - (line.size() - left));
            Fail(QStringLiteral("cannot write the JSON Lines file"), why);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}
