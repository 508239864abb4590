#pragma once

#include <sys/types.h>

// What a file of this st_mode is, for messages that refuse one that is not
// a regular file: "a folder", "a character device", "a FIFO" ...
const char* FileKindText(mode_t mode);
