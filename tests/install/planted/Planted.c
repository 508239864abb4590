/* A library another user planted where the program must never look: loading
 * it is the fault. It records that it was loaded in the file named by
 * KAVELIN_PLANTED_MARKER. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void Planted(void) {
    const char* marker = getenv("KAVELIN_PLANTED_MARKER");
    if (!marker)
        return;
    const int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0)
        return;
    if (write(fd, "loaded\n", 7) != 7) {
    }
    close(fd);
}
