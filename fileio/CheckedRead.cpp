/*
 * Reads a whole regular file of limited size in two steps. Open walks the path, opens the name
 * found and checks the descriptor; ReadAll then needs that descriptor and closes it at the end. A
 * failure in either step goes through Fail, which keeps the fault and errno from which Reason and
 * Message build their text later.
 */
#include "fileio/CheckedRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "fileio/FileKind.h"
#include "fileio/PathWalk.h"

namespace {

// Repeats after the first try when the name turns into a link between the look and the open.
constexpr int kMaxRaces = 5;

}  // namespace

// Closes the file as well, so nothing can be read after a fault, and returns false so that callers
// can leave with it in one statement.
bool CheckedRead::Fail(Fault fault, int error) {
    fault_ = fault;
    error_ = error;
    fd_.Reset();
    return false;
}

bool CheckedRead::Open(const std::string& path, std::uint64_t maxBytes) {
    // All state of an earlier use is reset here, so one object can open several files in turn.
    path_ = path;
    max_ = maxBytes;
    fault_ = Fault::None;
    error_ = 0;
    linkReason_.clear();
    fd_.Reset();
    for (int race = 0;; ++race) {
        PlacedName at;
        WalkResult walk = PlaceName(path, &at);
        bool exists = false;
        if (walk.Ok())
            walk = FollowLinks(&at, &info_, &exists);
        if (!walk.Ok()) {
            if (!walk.refusedLink.empty()) {
                // The text is made now because the walk's result, with the name of the refused
                // link, ends with this round of the loop.
                linkReason_ = walk.Reason(path);
                return Fail(Fault::LinkRefused);
            }
            return Fail(walk.error == ENOENT ? Fault::Missing : Fault::System, walk.error);
        }
        if (!exists)
            return Fail(Fault::Missing, ENOENT);
        // O_NOFOLLOW: the name was no link a moment ago; if it is one now,
        // it is looked at again.
        fd_.Reset(openat(at.folder.Get(), at.name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
        if (fd_.Valid())
            break;
        if (errno != ELOOP || race >= kMaxRaces)
            return Fail(errno == ENOENT ? Fault::Missing : Fault::System, errno);
    }
    // Replaces what FollowLinks stored in info_: the checks below, and Info(), speak of the opened
    // file and not of the name.
    if (fstat(fd_.Get(), &info_) != 0)
        return Fail(Fault::System, errno);
    if (!S_ISREG(info_.st_mode))
        return Fail(Fault::NotRegular);
    // The limit itself is allowed: with 100, a file of 100 bytes passes and one of 101 is refused.
    if (std::uint64_t(info_.st_size) > max_)
        return Fail(Fault::TooLarge);
    return true;
}

bool CheckedRead::ReadAll(std::string* bytes) {
    // A fault of Open is kept as it is. EBADF stands for a call without an open file, which
    // includes a second ReadAll after a successful one.
    if (!fd_.Valid())
        return fault_ != Fault::None ? false : Fail(Fault::System, EBADF);
    bytes->clear();
    try {
        bytes->reserve(std::size_t(info_.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Fail(Fault::System, errno);
            if (got == 0)
                break;
            // Checked before the append, so *bytes never grows past the limit. With a limit of
            // 100000, a block of 65536 is taken and a following one of 40000 is refused, since
            // 105536 is too much. The part already read stays in *bytes, so the result must be
            // looked at first.
            if (bytes->size() + std::size_t(got) > max_)
                return Fail(Fault::TooLarge);
            bytes->append(buffer, std::size_t(got));
        }
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return Fail(Fault::System, ENOMEM);
    }
    fd_.Reset();
    return true;
}

std::string CheckedRead::Reason() const {
    switch (fault_) {
        case Fault::None:
            return std::string();
        case Fault::NotRegular:
            return std::string("is ") + FileKindText(info_.st_mode) + ", not a regular file";
        case Fault::TooLarge:
            return "is larger than " + std::to_string(max_) + " bytes";
        case Fault::LinkRefused:
            return linkReason_;
        // These two carry an errno, which gives the text below.
        case Fault::Missing:
        case Fault::System:
            break;
    }
    return std::strerror(error_);
}

std::string CheckedRead::Message() const {
    return path_ + ": " + Reason();
}

// *message may be null and is written on failure alone; ReadAll is not tried when Open fails.
CheckedRead::Fault ReadCheckedFile(const std::string& path, std::uint64_t maxBytes,
                                   std::string* bytes, std::string* message) {
    CheckedRead in;
    if (in.Open(path, maxBytes) && in.ReadAll(bytes))
        return CheckedRead::Fault::None;
    if (message)
        *message = in.Message();
    return in.GetFault();
}
