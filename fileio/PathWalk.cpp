/*
 * Resolves a path name by name with folder descriptors instead of handing it to the kernel whole,
 * so that each symbolic link can be checked before it is followed. Place walks the folder part and
 * leaves the last name unresolved; FollowLinks then resolves that name, calling Place again for
 * each link target. Both check links through LinkTarget and share one count of hops. Next to the
 * descriptor, the folder is kept as text for messages.
 */
#include "fileio/PathWalk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit

// "" and "a" give "a", "/" and "a" give "/a", "b" and "a" give "b/a".
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The names of a path, without empty ones and ".". A path that ends in '/'
// names a folder: "." stands for it at the end.
std::deque<std::string> Names(const std::string& path) {
    // "/a//b/./c" gives a, b, c; "a/" gives a and "."; "/" gives "." alone. The result is never
    // empty, and Place relies on that for its last name.
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
        start = end + 1;
    }
    if (names.empty() || path.back() == '/' || path.ends_with("/.") || path == ".")
        names.push_back(".");
    return names;
}

// Returns 0 or an errno value, and writes *target on success alone.
int ReadLinkAt(int folder, const std::string& name, std::string* target) {
    char buffer[PATH_MAX];
    const ssize_t n = readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    if (n < 0)
        return errno;
    // readlinkat cuts a long target without an error, so a full buffer may hold just a part of it.
    if (std::size_t(n) >= sizeof buffer)
        return ENAMETOOLONG;
    // An empty target leads nowhere. Refusing it also lets Place look at the first character of a
    // target.
    if (n == 0)
        return ENOENT;
    target->assign(buffer, std::size_t(n));
    return 0;
}

WalkResult Errno(int error) {
    WalkResult r;
    r.error = error;
    return r;
}

WalkResult Refused(std::string link) {
    WalkResult r;
    r.refusedLink = std::move(link);
    return r;
}

// Checks the link `name` in `folder` against the rule and reads its target.
WalkResult LinkTarget(int folder, const std::string& name, const struct stat& link,
                      const std::string& shown, std::string* target) {
    // Owner and mode come from the folder held open, the very one in which the link was found.
    struct stat f {};
    if (fstat(folder, &f) != 0)
        return Errno(errno);
    if (!MayFollowLink(f, link, geteuid()))
        return Refused(shown);
    if (const int err = ReadLinkAt(folder, name, target))
        return Errno(err);
    return {};
}

// Walks all names but the last, starting from `base` or, for an absolute path, from the root.
// *hops is the caller's count and goes on rising here.
WalkResult Place(int base, std::string baseShown, const std::string& path, PlacedName* out,
                 int* hops) {
    if (path.empty())
        return Errno(ENOENT);
    const bool absolute = path.front() == '/';
    // "." opens a descriptor of its own for the base, so the result can own it while the caller
    // keeps the one passed in.
    UniqueFd folder(openat(absolute ? AT_FDCWD : base, absolute ? "/" : ".",
                           O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
        return Errno(errno);
    std::string shown = absolute ? std::string("/") : std::move(baseShown);
    std::deque<std::string> names = Names(path);
    while (names.size() > 1) {
        const std::string name = std::move(names.front());
        names.pop_front();
        // Asked of the kernel, not cut from the text: after a link to /x/y, ".." is /x and not the
        // folder that holds the link.
        if (name == "..") {
            UniqueFd up(openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up.Valid())
                return Errno(errno);
            folder = std::move(up);
            shown = Join(shown, name);
            continue;
        }
        struct stat st {};
        if (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Errno(errno);
        if (S_ISLNK(st.st_mode)) {
            // Forty links are followed; the next one ends the walk, which also stops links that
            // lead to each other.
            if (++*hops > kMaxLinkHops)
                return Errno(ELOOP);
            std::string target;
            const WalkResult r = LinkTarget(folder.Get(), name, st, Join(shown, name), &target);
            if (!r.Ok())
                return r;
            std::deque<std::string> more = Names(target);
            if (more.back() == ".")
                more.pop_back();  // "link/" and "link" lead to the same folder
            // The target's names take the link's place ahead of the rest: with "c" still to come,
            // a link to "../d" leaves "..", "d", "c". They pass through the same checks, links
            // among them included.
            names.insert(names.begin(), more.begin(), more.end());
            // A relative target goes on from the current folder, where the link lies; an absolute
            // one starts again at the root.
            if (target.front() == '/') {
                folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.Valid())
                    return Errno(errno);
                shown.assign(1, '/');  // not = "/": GCC 12 warns of a false overlap
            }
            continue;
        }
        // O_NOFOLLOW: a folder swapped for a link since the look is refused.
        UniqueFd next(openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid())
            return Errno(errno);
        folder = std::move(next);
        shown = Join(shown, name);
    }
    out->folder = std::move(folder);
    // This may still be a link, "." or ".."; nothing has looked at it yet.
    out->name = names.front();
    out->folderShown = std::move(shown);
    return {};
}

}  // namespace

bool MayFollowLink(const struct stat& folder, const struct stat& link, uid_t follower) {
    const mode_t shared = S_ISVTX | S_IWOTH;
    // In a folder of root with mode 1777, a link of user 1000 is followed for user 1000 but not
    // for root. With mode 0755 the two bits are not both set, and it is followed for either.
    return link.st_uid == follower || (folder.st_mode & shared) != shared ||
           link.st_uid == folder.st_uid;
}

std::string PlacedName::Shown() const {
    return Join(folderShown, name);
}

std::string WalkResult::Reason(const std::string& path) const {
    if (refusedLink.empty())
        return std::strerror(error);
    const std::string why =
        "is a symbolic link of another user in a folder that everyone may write; it is not "
        "followed";
    // The link is named only when it is not the path itself, because Message puts the path in
    // front.
    return refusedLink == path ? why : refusedLink + ' ' + why;
}

WalkResult PlaceName(const std::string& path, PlacedName* out) {
    int hops = 0;
    // With an empty base text, a relative path is shown in messages as relative.
    return Place(AT_FDCWD, std::string(), path, out, &hops);
}

WalkResult FollowLinks(PlacedName* at, struct stat* st, bool* exists) {
    int hops = 0;
    for (;;) {
        if (fstatat(at->folder.Get(), at->name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing name counts as success with *exists false, so that a caller may create it;
            // other errors end the walk.
            if (errno != ENOENT)
                return Errno(errno);
            *exists = false;
            return {};
        }
        if (!S_ISLNK(st->st_mode)) {
            *exists = true;
            return {};
        }
        // The same count goes to Place below, so links in the folder part of a target use up the
        // limit too.
        if (++hops > kMaxLinkHops)
            return Errno(ELOOP);
        std::string target;
        const WalkResult r = LinkTarget(at->folder.Get(), at->name, *st, at->Shown(), &target);
        if (!r.Ok())
            return r;
        // A separate object, because Place still needs the folder of *at to resolve a relative
        // target; *at is replaced after that has worked.
        PlacedName next;
        const WalkResult placed = Place(at->folder.Get(), at->folderShown, target, &next, &hops);
        if (!placed.Ok())
            return placed;
        *at = std::move(next);
    }
}
