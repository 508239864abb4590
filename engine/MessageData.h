#pragma once

#include <cstdint>
#include <string>

#include <QString>

struct ProfileSettings;

// MQ's largest message (100 MB): no more message data is built or read.
inline constexpr int32_t kMaxMessageDataBytes = 104857600;

struct MessageDataResult {
    int32_t length = 0;  // bytes that will travel
    bool ok = true;
    QString error;  // names the file and the reason when !ok
};

// Rebuilds MessageData from the profile: MessageDataSize > 0 gives that many
// copies of one random printable character (drawn anew per build); otherwise
// the fields of MessageDataFile, joined with nothing between them. The file
// must be a regular file of at most kMaxMessageDataBytes; a larger size or
// file is refused without reading more than that.
MessageDataResult BuildMessageData(const ProfileSettings& profile, std::string& MessageData);

// Character code for a uniform draw r in [0, 1): floor(r * 95 + 33), 33..127.
int MessageDataCharCode(double r);

// The fields of a data file's content (comma and line-end separated, leading
// blanks skipped, quoted fields keep commas and lose their quotes), joined.
std::string JoinDataFields(const std::string& content);
