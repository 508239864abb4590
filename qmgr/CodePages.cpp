/*
 * Decides whether text can simply be relabelled from one code page to another. Equal identifiers
 * pass whatever the bytes are; otherwise both must be in the ASCII-based table and each byte must
 * be below 0x80.
 */
#include "qmgr/CodePages.h"

#include <algorithm>
#include <array>

namespace {

// ASCII-based code pages: US-ASCII, UTF-8, ISO 8859-x, common PC and
// Windows code pages.
constexpr std::array<MQLONG, 24> kAsciiBased{367, 437,  737,  775,  819,  850,  852,  855,
                                             857, 858,  862,  866,  912,  913,  914,  915,
                                             923, 1208, 1250, 1251, 1252, 1253, 1254, 5348};

bool AsciiBased(MQLONG ccsid) {
    return std::find(kAsciiBased.begin(), kAsciiBased.end(), ccsid) != kAsciiBased.end();
}

}  // namespace

bool SameTextIn(MQLONG fromCcsid, MQLONG toCcsid, std::string_view data) {
    if (fromCcsid == toCcsid)
        return true;
    if (!AsciiBased(fromCcsid) || !AsciiBased(toCcsid))
        return false;
    // Empty data passes, as all_of is true for an empty range.
    return std::all_of(data.begin(), data.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
