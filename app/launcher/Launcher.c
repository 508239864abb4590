/* bin/kavelin: starts the program, <prefix>/lib/kavelin/kavelin, with the stop
 * signals blocked. The signal mask survives exec, so a SIGTERM, SIGINT or
 * SIGHUP that comes while the program's shared libraries load waits until the
 * program has its handler in place and unblocks them. Statically linked, so
 * that nothing runs before the block but the kernel's exec of this file. It
 * reads nothing from the environment, and the program's file capabilities
 * (setcap) belong on the program, not on this file. */
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kProgram[] = "/../lib/kavelin/kavelin";

int main(int argc, char** argv) {
    (void)argc;
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, NULL);

    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    int error = ENAMETOOLONG;
    if (n < 0) {
        error = errno;
        strcpy(path, "/proc/self/exe");
    } else {
        path[n] = '\0';
        char* slash = strrchr(path, '/');
        if (slash && (size_t)(slash - path) + sizeof kProgram <= sizeof path) {
            memcpy(slash, kProgram, sizeof kProgram);
            execv(path, argv);
            error = errno;
        }
    }
    sigprocmask(SIG_UNBLOCK, &stops, NULL);
    fprintf(stderr, "kavelin: cannot start %s: %s\n", path, strerror(error));
    return 1;
}
