#pragma once

#include <cstdint>

#include <QString>

// Calls Ping of libkavelin.so, which is loaded from <exe dir>/../lib/kavelin/
// at the first call. The reply text is the library's line up to its NUL;
// when the library cannot be loaded it is the reason instead, so a run goes
// on without it. Safe to call from any thread.
QString PingHost(const QString& host, int32_t size, int16_t ttl, int16_t timeoutSeconds,
                 int32_t format);

// Where the library is looked for.
QString PingLibraryPath();

// Loads the library when that was not tried yet: "" once Ping is bound, else
// the loader's reason.
QString PingLibraryError();
