#pragma once

#include <QByteArray>
#include <QString>

#include "fileio/PathWalk.h"

// Writes a file whole or not at all. The bytes go to a temporary file beside
// the file to be replaced, named <name>.kavelin-tmp-XXXXXX; every write, the
// flush to disk and the close are checked before it is renamed into place.
// On any error the old file stays as it was and Error() names the file and
// the system's reason ("out.txt: No space left on device").
//
// Only a regular file is replaced; a symbolic link to one is written through
// (the link stays, its target gets the new content) where the kernel's
// protected_symlinks rule would follow the link (see PathWalk.h); a link of
// another user in a sticky world-writable folder is refused, in the folder
// part of the name too. A device, FIFO, socket or folder under the name is
// refused and left alone. The new file belongs to the writer, whoever owned
// the old one. Temporary files of this naming that no living writer holds
// (left by a killed process) are removed at the next save of the same name.
class WholeFile {
  public:
    enum class Mode {
        Replace,  // replace the file of that name, if any
        // Never replace anything: "name (2).txt", "name (3).txt"... when
        // taken. The name is taken only by the whole file, at the commit.
        NewName,
    };
    enum class Permissions {
        // A new file as the umask makes it. A file replaced keeps its mode,
        // without set-id bits (as a write would lose them); one of another
        // user's also without write access for group and others.
        Usual,
        OwnerOnly,  // 0600, whatever the old file's mode (exports of secrets)
    };

    explicit WholeFile(QString path, Mode mode = Mode::Replace,
                       Permissions permissions = Permissions::Usual);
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
    // symbolic link, or in NewName mode the free name taken at the commit.
    const QString& Path() const { return final_; }

  private:
    bool Fail(const QString& file, int errorNumber);
    bool Fail(const QString& text);
    bool CreateTemp();
    bool TakeFreeName();
    void Discard();

    QString path_;
    Mode mode_;
    Permissions permissions_;
    QString final_;
    PlacedName target_;  // the folder written in and the name replaced or asked for
    QByteArray temp_;    // the temporary file's name in that folder, while it exists
    int fd_ = -1;
    bool committed_ = false;
    QString error_;
};

// The plain form: the whole of `bytes` as `path`. Empty on success, else the
// file and the reason.
QString WriteWholeFile(const QString& path, const QByteArray& bytes,
                       WholeFile::Permissions permissions = WholeFile::Permissions::Usual);

// Removes every temporary file of a WholeFile in `folder` that belongs to
// this user and whose writer is gone, whatever name it was for: results
// names are never used again, so no later save of the same name would.
void RemoveStaleTemporaryFiles(const QString& folder);
