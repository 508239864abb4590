#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Appends one JSON object per line to a file, each with a single write, so a
// crash loses at most the line in flight and several processes may append to
// the same file. A line that cannot be written whole is taken back out, so the
// file holds only whole lines.
class JsonLinesWriter {
  public:
    JsonLinesWriter() = default;
    ~JsonLinesWriter();
    JsonLinesWriter(const JsonLinesWriter&) = delete;
    JsonLinesWriter& operator=(const JsonLinesWriter&) = delete;

    // Opens (creating it when missing) a regular file for appending, through
    // a symbolic link only where the kernel's protected_symlinks rule would
    // follow it. With `streams`, "-" (standard output), a pipe, a socket or a
    // character device (/dev/stdout, a terminal) is taken too, as a stream:
    // its lines cannot be taken back. False, with the file and the reason in
    // Error(), otherwise.
    bool Open(const QString& path, bool streams = false);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    QString Path() const { return path_; }

    // False when the line could not be written whole; Error() says why.
    bool Write(const QJsonObject& object);
    bool WriteLine(const QByteArray& line) { return WriteLine(line.constData(), line.size()); }
    bool WriteLine(const char* line, qsizetype size);
    QString Error() const { return error_; }

  private:
    void Fail(const QString& what, int error);

    int fd_ = -1;
    bool stream_ = false;
    QString path_;
    QString error_;
};
