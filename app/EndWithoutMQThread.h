#pragma once

#include <cstdio>
#include <unistd.h>

// Everything is stored by now; only the MQ thread is still inside a call that
// cannot be interrupted (a get inside IBM's library). Ending here keeps the
// program from waiting for it.
[[noreturn]] inline void EndWithoutMQThread(int status) {
    std::fflush(nullptr);
    _exit(status);
}
