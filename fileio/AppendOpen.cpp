/*
 * Opens a file for appending after settling which name in which open folder is meant. The kind of
 * file is checked twice: before the open, by what the walk found, and after it with fstat, by what
 * the descriptor really refers to. The open goes through the folder descriptor of the walk, so the
 * path is not resolved a second time.
 */
#include "fileio/AppendOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "fileio/FileKind.h"
#include "fileio/PathWalk.h"

namespace {

// Repeats after the first try, so a name that keeps turning into a link ends with ELOOP at the
// sixth.
constexpr int kMaxRaces = 5;

// Folders and block devices are accepted for neither target.
bool Accepted(mode_t mode, AppendTarget target) {
    return S_ISREG(mode) ||
           (target == AppendTarget::AlsoStream && (S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode)));
}

}  // namespace

UniqueFd OpenForAppend(const std::string& path, AppendTarget target, std::string* reason) {
    for (int race = 0;; ++race) {
        PlacedName at;
        struct stat st {};
        bool exists = false;
        WalkResult walk = PlaceName(path, &at);
        if (walk.Ok())
            walk = FollowLinks(&at, &st, &exists);
        if (!walk.Ok()) {
            *reason = walk.Reason(path);
            return UniqueFd();
        }
        // Refused before the open: opening a device can have effects of its own.
        if (exists && !Accepted(st.st_mode, target)) {
            *reason = std::string("is ") + FileKindText(st.st_mode) + ", not a regular file";
            return UniqueFd();
        }
        // O_NOFOLLOW: a link put in place of the name since the look is
        // looked at again, under the rule.
        UniqueFd fd(openat(at.folder.Get(), at.name.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                               O_CLOEXEC,
                           0666));
        if (!fd.Valid()) {
            // ELOOP here means that the last name has become a link since FollowLinks looked, so
            // the whole walk starts again.
            if (errno == ELOOP && race < kMaxRaces)
                continue;
            *reason = std::strerror(errno);
            return UniqueFd();
        }
        if (fstat(fd.Get(), &st) != 0) {
            *reason = std::strerror(errno);
            return UniqueFd();
        }
        if (!Accepted(st.st_mode, target)) {
            *reason = std::string("is ") + FileKindText(st.st_mode) + ", not a regular file";
            return UniqueFd();
        }
        // O_NONBLOCK served the open alone; left on, a write to a full FIFO would fail with EAGAIN
        // instead of waiting.
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
}
