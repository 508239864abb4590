#pragma once

#include <sys/types.h>

#include <QString>

// What a file of this st_mode is, for messages that refuse one that is not
// a regular file: "a folder", "a character device", "a FIFO" ...
QString FileKindText(mode_t mode);
