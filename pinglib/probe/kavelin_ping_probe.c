/* Calls Ping from the command line, for the network-namespace tests and the benchmark.
 *
 *   kavelin-ping-probe [--count N] [--interval-ms MS] [--out-size BYTES] [--no-raw] [--echo]
 *                      HOST SIZE TTL TIMEOUT FORMAT
 *
 * Prints one line per call: the call's duration in milliseconds, a tab, and the result text
 * with line feeds written as \n. --no-raw first makes sure this process cannot open a raw
 * socket (exit 3 otherwise), so that a test knows it exercises the datagram socket. --echo calls
 * PingEcho instead (FORMAT is then unused) and prints its figures: "REPLIED ADDRESS BYTES
 * MILLISECONDS MICROSECONDS TTL KERNELSTAMP", or "0 " and the failure text. TTL may be a
 * comma-separated list, taken in turn by the calls (the library keeps its socket between them). */
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "pinglib/kavelin_ping.h"

static double NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static void PrintEscaped(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            fputs("\\n", stdout);
        } else {
            putchar(*c);
        }
    }
    putchar('\n');
}

static int Usage(void) {
    fputs(
        "usage: kavelin-ping-probe [--count N] [--interval-ms MS] [--out-size BYTES] "
        "[--no-raw] [--echo] HOST SIZE TTL TIMEOUT FORMAT\n",
        stderr);
    return 2;
}

int main(int argc, char** argv) {
    long count = 1;
    long intervalMs = 0;
    long outSize = 256;
    int noRaw = 0;
    int echoFigures = 0;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--no-raw") == 0) {
            noRaw = 1;
        } else if (strcmp(argv[i], "--echo") == 0) {
            echoFigures = 1;
        } else if (i + 1 < argc && strcmp(argv[i], "--count") == 0) {
            count = strtol(argv[++i], NULL, 10);
        } else if (i + 1 < argc && strcmp(argv[i], "--interval-ms") == 0) {
            intervalMs = strtol(argv[++i], NULL, 10);
        } else if (i + 1 < argc && strcmp(argv[i], "--out-size") == 0) {
            outSize = strtol(argv[++i], NULL, 10);
        } else {
            return Usage();
        }
    }
    if (argc - i != 5 || count < 1 || outSize < 1 || outSize > 65536) {
        return Usage();
    }
    if (noRaw) {
        int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (fd >= 0) {
            close(fd);
            fputs("a raw ICMP socket is still permitted\n", stderr);
            return 3;
        }
    }
    const char* host = argv[i];
    int32_t size = (int32_t)strtol(argv[i + 1], NULL, 10);
    const char* ttls = argv[i + 2];
    int16_t timeout = (int16_t)strtol(argv[i + 3], NULL, 10);
    int32_t format = (int32_t)strtol(argv[i + 4], NULL, 10);
    char* out = malloc((size_t)outSize);
    if (out == NULL) {
        return 1;
    }
    const char* nextTtl = ttls;
    for (long n = 0; n < count; ++n) {
        char* end = NULL;
        int16_t ttl = (int16_t)strtol(nextTtl, &end, 10);
        nextTtl = *end == ',' ? end + 1 : ttls;
        if (n > 0 && intervalMs > 0) {
            struct timespec pause = {intervalMs / 1000, (intervalMs % 1000) * 1000000L};
            nanosleep(&pause, NULL);
        }
        double start = NowMs();
        if (echoFigures) {
            struct KavelinEcho echo;
            PingEcho(&echo, (int32_t)sizeof echo, host, size, ttl, timeout);
            printf("%.1f\t", NowMs() - start);
            if (echo.replied) {
                printf("1 %s %d %d %lld %d %d\n", echo.address, echo.bytes, echo.milliseconds,
                       (long long)echo.microseconds, echo.ttl, echo.kernelTimestamp);
            } else {
                fputs("0 ", stdout);
                PrintEscaped(echo.failure);
            }
        } else {
            Ping(out, (int32_t)outSize, host, size, ttl, timeout, format);
            printf("%.1f\t", NowMs() - start);
            PrintEscaped(out);
        }
        fflush(stdout);
    }
    free(out);
    return 0;
}
