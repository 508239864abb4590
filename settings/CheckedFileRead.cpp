/*
 * Wraps CheckedRead for Qt types, converting the path to the file system's encoding and the reason
 * back.
 */
#include "settings/CheckedFileRead.h"

#include <QFile>

CheckedRead::Fault ReadFileChecked(const QString& path, qint64 maxBytes, QByteArray* bytes,
                                   QString* reason) {
    CheckedRead in;
    std::string content;
    if (in.Open(QFile::encodeName(path).toStdString(), std::uint64_t(maxBytes)) &&
        in.ReadAll(&content)) {
        *bytes = QByteArray::fromStdString(content);
        return CheckedRead::Fault::None;
    }
    // A failed read leaves no old or partial content behind.
    bytes->clear();
    if (reason)
        *reason = QFile::decodeName(QByteArray::fromStdString(in.Reason()));
    return in.GetFault();
}
