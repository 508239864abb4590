/*
 * Holds the two fixed size tables and the lookups over them: IndexOfBytes turns a byte count into
 * a list position, and Caption turns a position into its text.
 */
#include "options/SizeLists.h"

namespace {

// The positions have meaning elsewhere: kDefaultMessageSizeIndex (1) must stay on "500 Byte" and
// kFirstBigMessageIndex (12) on "1 MByte". An entry added before them shifts both.
constexpr SizeEntry kMessageSizes[] = {
    {"100 Byte", 100},    {"500 Byte", 500},    {"1 kByte", 1024},     {"2 kByte", 2048},
    {"5 kByte", 5120},    {"10 kByte", 10240},  {"20 kByte", 20480},   {"30 kByte", 30720},
    {"40 kByte", 40960},  {"50 kByte", 51200},  {"100 kByte", 102400}, {"500 kByte", 512000},
    {"1 MByte", 1024000}, {"2 MByte", 2048000}, {"4 MByte", 4096000},
};

constexpr SizeEntry kBufferSizes[] = {
    {"32 Byte", 32},     {"64 Byte", 64},     {"100 Byte", 100},   {"500 Byte", 500},
    {"1 kByte", 1024},   {"2 kByte", 2048},   {"5 kByte", 5120},   {"10 kByte", 10240},
    {"20 kByte", 20480}, {"30 kByte", 30720}, {"40 kByte", 40960}, {"50 kByte", 51200},
};

}  // namespace

const char* const kBigMessageWarning =
    "Running KAVELIN with big messages will require large amounts of system resourses.\n"
    "Your system will appear slow while running.";

std::span<const SizeEntry> MessageSizes() {
    return kMessageSizes;
}

std::span<const SizeEntry> BufferSizes() {
    return kBufferSizes;
}

int IndexOfBytes(std::span<const SizeEntry> sizes, int32_t bytes) {
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].bytes == bytes)
            return int(i);
    }
    return -1;
}

QString Caption(std::span<const SizeEntry> sizes, int index) {
    // The -1 that IndexOfBytes gives for an unlisted size ends here as an empty caption.
    if (index < 0 || size_t(index) >= sizes.size())
        return QString();
    return QString::fromLatin1(sizes[size_t(index)].caption);
}

bool IsBigMessage(int messageSizeIndex) {
    return messageSizeIndex >= kFirstBigMessageIndex;
}
