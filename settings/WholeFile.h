#pragma once

#include <QByteArray>
#include <QString>

// Writes a file whole or not at all. The bytes go to a temporary file in the
// target's folder, named <target name>.kavelin-tmp-XXXXXX; every write, the
// flush to disk and the close are checked before it is renamed over the
// target. On any error the old file stays as it was and Error() names the
// file and the system's reason ("out.txt: No space left on device").
//
// Only a regular file is replaced; a symbolic link to one is written through
// (the link stays, its target gets the new content). A device, FIFO, socket
// or folder under the name is refused and left alone. Temporary files of this
// naming that no living writer holds (left by a killed process) are removed
// at the next save of the same name.
class WholeFile {
  public:
    enum class Mode {
        Replace,  // replace the file of that name, if any
        NewName,  // never replace anything: "name (2).txt", "name (3).txt"... when taken
    };

    explicit WholeFile(QString path, Mode mode = Mode::Replace);
    // A file that was not committed is removed; the target stays untouched.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    bool Open();
    bool Write(const char* data, qsizetype size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Flushes, closes and renames; false (and the target untouched) on any error.
    bool Commit();

    // Empty while nothing failed.
    const QString& Error() const { return error_; }
    // The file that is (or was) written: the name given, the target of a
    // symbolic link, or in NewName mode the free name taken.
    const QString& Path() const { return final_; }

  private:
    bool Fail(const QString& file, int errorNumber);
    bool Fail(const QString& text);
    void Discard();

    QString path_;
    Mode mode_;
    QString final_;
    QByteArray temp_;      // encoded name of the temporary file, while it exists
    QByteArray reserved_;  // NewName: the empty file that holds the name until the rename
    int fd_ = -1;
    bool committed_ = false;
    QString error_;
};

// The plain form: the whole of `bytes` as `path`. Empty on success, else the
// file and the reason.
QString WriteWholeFile(const QString& path, const QByteArray& bytes);
