/*
 * Turns the file type bits of a mode into a phrase with its article; the types exclude each other,
 * so the order of the tests is free.
 */
#include "settings/FileKind.h"

#include <sys/stat.h>

QString FileKindText(mode_t mode) {
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    // Reached with a mode from lstat, since stat follows links.
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("a special file");
}
