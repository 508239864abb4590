/*
 * Refuses a tasks folder or task file that the effective user does not own or that group or others
 * may write. Both public checks share CheckOwnedAndPrivate, which tests existence, kind, owner and
 * write bits in that order and throws a SchedulerError at the first that fails.
 * ReadTrustedTaskFile runs the folder check, the file check and the read in sequence.
 */
#include "scheduling/TaskFileTrust.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "scheduling/SchedulerError.h"
#include "scheduling/TaskFile.h"

namespace {

// `what` starts the messages: "The tasks folder", "The task file".
void CheckOwnedAndPrivate(const QString& path, const char* what, bool folder) {
    using namespace SchedulerErrors;
    const QString named = QLatin1String(what) + QLatin1Char(' ') + path;
    struct stat st {};
    // Followed where it leads: what counts is who can change what is read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Saved at once, as the string building below may change errno.
        const int error = errno;
        if (error == ENOENT)
            throw SchedulerError(kFileNotFound, named + QStringLiteral(" does not exist"));
        throw SchedulerError(kAccessDenied,
                             QStringLiteral("Cannot check %1: %2")
                                 .arg(named, QString::fromLocal8Bit(std::strerror(error))));
    }
    // For a file this only rules out a folder; other kinds are left to the read.
    if (folder != S_ISDIR(st.st_mode))
        throw SchedulerError(kAccessDenied, named + (folder ? QStringLiteral(" is no folder")
                                                            : QStringLiteral(" is a folder")));
    if (st.st_uid != ::geteuid())
        throw SchedulerError(kAccessDenied,
                             QStringLiteral("%1 belongs to user id %2, not to this user (%3): "
                                            "refused")
                                 .arg(named)
                                 .arg(st.st_uid)
                                 .arg(::geteuid()));
    // 0664 & 0022 leaves 0020 and is refused; 0644 leaves 0 and passes. Read permission does not
    // count.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        throw SchedulerError(kAccessDenied,
                             QStringLiteral("%1 can be written by group or others (mode %2): "
                                            "refused; remove their write permission "
                                            "(chmod go-w)")
                                 .arg(named)
                                 .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
}

}  // namespace

void CheckTasksFolderTrusted(const QString& folder) {
    CheckOwnedAndPrivate(folder, "The tasks folder", true);
}

void CheckTaskFileTrusted(const QString& path) {
    CheckOwnedAndPrivate(path, "The task file", false);
}

void ReadTrustedTaskFile(const QString& folder, const QString& path, TaskDefinition* definition,
                         TaskRunState* run) {
    // The folder comes first: whoever can write to it could put another file in place after the
    // file's own check.
    CheckTasksFolderTrusted(folder);
    CheckTaskFileTrusted(path);
    ReadTaskFile(path, definition, run);
}
