#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "fileio/UniqueFd.h"

// A symbolic link is followed only where the kernel's protected_symlinks
// rule would follow it, whether or not that rule is switched on: the link
// belongs to the follower, or its folder is not sticky and world-writable,
// or the link belongs to the folder's owner. Otherwise another user could
// send a write of ours (root's, from cron) to any file we may write.
bool MayFollowLink(const struct stat& folder, const struct stat& link, uid_t follower);

// One name in a folder that is held open, so that what was checked on the
// way there is what the name is used in.
struct PlacedName {
    UniqueFd folder;          // O_PATH descriptor of the folder
    std::string name;         // a single name, never with '/'
    std::string folderShown;  // the folder as text, for messages and Path()

    std::string Shown() const;
};

// What went wrong on the way: a system error, or a link that was not followed.
struct WalkResult {
    int error = 0;            // errno, when not ok and no link was refused
    std::string refusedLink;  // the link that was not followed, as text

    bool Ok() const { return error == 0 && refusedLink.empty(); }
    // For `path`: "No such file or directory", "is a symbolic link of another
    // user ...", or "<link> is a symbolic link ..." for a link on its way.
    std::string Reason(const std::string& path) const;
    std::string Message(const std::string& path) const { return path + ": " + Reason(path); }
};

// Opens the folder that holds the last name of `path` (relative to the
// working folder), following links in the folder part under the rule. The
// last name itself is not looked at. A path that ends in '/' ends in ".".
WalkResult PlaceName(const std::string& path, PlacedName* out);

// While `at` names a symbolic link, moves it to the link's target, under the
// rule. *st gets what the name finally is (lstat); *exists is false when
// nothing is there (a dangling link names the file it would create).
WalkResult FollowLinks(PlacedName* at, struct stat* st, bool* exists);
