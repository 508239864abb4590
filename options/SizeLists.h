#pragma once

#include <cstdint>
#include <span>

#include <QString>

// The two size lists of the profile editor: the message sizes of the Message
// Data page and the echo buffer sizes of the Network page. Entry n of the
// message sizes and entry n + 2 of the buffer sizes are the same size for n
// from 0 to 9.
struct SizeEntry {
    const char* caption;
    int32_t bytes;
};

// "100 Byte" 100 ... "4 MByte" 4096000 (a megabyte is 1000 kilobytes of 1024).
std::span<const SizeEntry> MessageSizes();
// "32 Byte" 32 ... "50 kByte" 51200.
std::span<const SizeEntry> BufferSizes();

// The entry of `sizes` whose byte count equals `bytes`; -1 when none does.
int IndexOfBytes(std::span<const SizeEntry> sizes, int32_t bytes);
QString Caption(std::span<const SizeEntry> sizes, int index);

// The message size chosen when the dialog opens: "500 Byte".
inline constexpr int kDefaultMessageSizeIndex = 1;
// "1 MByte" and larger bring the big-message warning.
inline constexpr int kFirstBigMessageIndex = 12;
bool IsBigMessage(int messageSizeIndex);
extern const char* const kBigMessageWarning;
