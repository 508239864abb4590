#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fileio/UniqueFd.h"

// The one way the program reads a file it is given or finds: opened without
// blocking (a FIFO without a writer would hold the run for good), checked on
// what was opened (a name swapped since is no way round it), a regular file
// only (a device can give data without end) and never more than the format
// can need. Symbolic links are followed under the same rule as for writing.
class CheckedRead {
  public:
    enum class Fault { None, Missing, System, NotRegular, TooLarge, LinkRefused };

    // Opens `path` and checks it; false with Fault() and Message() otherwise.
    bool Open(const std::string& path, std::uint64_t maxBytes);
    // What was opened (fstat), for checks of its owner and mode.
    const struct stat& Info() const { return info_; }
    // The whole content, replacing *bytes. A file that grows beyond the
    // limit while it is read is refused as too large.
    bool ReadAll(std::string* bytes);

    Fault GetFault() const { return fault_; }
    // "is a FIFO, not a regular file", "is larger than 1048576 bytes",
    // "No such file or directory" ...
    std::string Reason() const;
    // The file and the reason: "<path>: <reason>".
    std::string Message() const;

  private:
    bool Fail(Fault fault, int error = 0);

    UniqueFd fd_;
    std::string path_;
    std::uint64_t max_ = 0;
    struct stat info_ {};
    Fault fault_ = Fault::None;
    int error_ = 0;
    std::string linkReason_;
};

// Open and ReadAll in one; Fault::None on success.
CheckedRead::Fault ReadCheckedFile(const std::string& path, std::uint64_t maxBytes,
                                   std::string* bytes, std::string* message);
