#pragma once

#include <cstdint>

#include <QString>

// Calls Ping of libkavelin.so, which is loaded from <exe dir>/../lib/kavelin/
// at the first call. The reply text is the library's line up to its NUL;
// when the library cannot be loaded it is the reason instead, so a run goes
// on without it. Safe to call from any thread.
QString PingHost(const QString& host, int32_t size, int16_t ttl, int16_t timeoutSeconds,
                 int32_t format);

// The figures of one echo (PingEcho of the library).
struct EchoFigures {
    bool replied = false;
    QString address;
    int32_t bytes = 0;
    int32_t milliseconds = 0;  // as Ping reports it
    int64_t microseconds = 0;  // send to receive
    int32_t ttl = 0;
    bool kernelTimestamp = false;
    QString failure;  // without a reply: Ping's text, or why the library is not there
};

// One echo through PingEcho; safe to call from any thread.
EchoFigures EchoHost(const QString& host, int32_t size, int16_t ttl, int16_t timeoutSeconds);
// The comma-separated line Ping writes for the same echo (its failure text
// when there was no reply).
QString EchoReplyText(const EchoFigures& echo);

// Where the library is looked for.
QString PingLibraryPath();

// Loads the library when that was not tried yet: "" once Ping is bound, else
// the loader's reason.
QString PingLibraryError();
