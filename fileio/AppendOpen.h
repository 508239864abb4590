#pragma once

#include <string>

#include "fileio/UniqueFd.h"

// What an appended file may be besides a regular file.
enum class AppendTarget {
    RegularFile,  // only a regular file: anything else is refused
    AlsoStream,   // a FIFO, a socket or a character device too, written as a stream
};

// Opens `path` for appending, creating a missing file (0666, less the
// umask), without blocking on a FIFO, following symbolic links only under
// the rule of PathWalk.h. An invalid descriptor, with *reason ("is a FIFO,
// not a regular file", "Permission denied", a refused link), otherwise.
UniqueFd OpenForAppend(const std::string& path, AppendTarget target, std::string* reason);
