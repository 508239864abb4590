/*
 * Binds two C functions of the ping library at first use and wraps them for callers that work with
 * QString. Library() loads once and keeps, for the life of the process, either the function
 * pointers or the texts that say why they are missing; a failed load is not tried again. PingHost
 * and EchoHost start from that state, pass the host as Latin-1 bytes and turn the filled buffers
 * into results, with the stored failure text in place of a reply when their function is missing.
 */
#include "engine/PingLoader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

#include <QByteArray>
#include <QFile>

#include "settings/Paths.h"

#include "pinglib/kavelin_ping.h"

namespace {

using PingFn = void (*)(char*, int32_t, const char*, int32_t, int16_t, int16_t, int32_t);
using PingEchoFn = int32_t (*)(KavelinEcho*, int32_t, const char*, int32_t, int16_t, int16_t);

// The two functions are bound separately, so one can be null while the other works.
struct Loaded {
    PingFn fn = nullptr;
    PingEchoFn echo = nullptr;
    QString reason;       // the loader's error about Ping
    QString failure;      // the reply text in Ping's place
    QString echoFailure;  // the same for PingEcho
};

const Loaded& Library() {
    static Loaded loaded;
    static std::once_flag once;
    // Threads that arrive during the first load wait here until it is done; afterwards the fields
    // are only read, so no lock is needed.
    std::call_once(once, [] {
        const QByteArray path = QFile::encodeName(PingLibraryPath());
        // Never closed: the function stays bound for the life of the process.
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read, so it is read once and the copy serves both
            // texts.
            loaded.reason = QString::fromLocal8Bit(dlerror());
            loaded.failure = QStringLiteral("Ping library not loaded: %1").arg(loaded.reason);
            return;
        }
        const auto bind = [&](const char* name, QString* reason, QString* failure) -> void* {
            // Drops any older error, so that the message read after a failed dlsym is about this
            // name.
            dlerror();
            void* fn = dlsym(handle, name);
            if (!fn) {
                const char* why = dlerror();
                *reason = QStringLiteral("no entry point %1: %2")
                              .arg(QLatin1String(name), QString::fromLocal8Bit(why ? why : "not found"));
                *failure = QStringLiteral("Ping library %1 has %2").arg(PingLibraryPath(), *reason);
            }
            return fn;
        };
        loaded.fn = reinterpret_cast<PingFn>(bind("Ping", &loaded.reason, &loaded.failure));
        // Kept out of loaded.reason, so PingLibraryError stays empty when only PingEcho is
        // missing.
        QString echoReason;
        loaded.echo =
            reinterpret_cast<PingEchoFn>(bind("PingEcho", &echoReason, &loaded.echoFailure));
    });
    return loaded;
}

}  // namespace

QString PingLibraryPath() {
    return PrivateLibraryFolder() + QStringLiteral("/libkavelin.so");
}

QString PingLibraryError() {
    return Library().reason;
}

QString PingHost(const QString& host, int32_t size, int16_t ttl, int16_t timeoutSeconds,
                 int32_t format) {
    const Loaded& lib = Library();
    if (!lib.fn)
        return lib.failure.left(255);
    // Zero-filled, so a call that writes nothing gives an empty text.
    std::array<char, 256> reply{};
    const QByteArray hostBytes = host.toLatin1();
    lib.fn(reply.data(), static_cast<int32_t>(reply.size()), hostBytes.constData(), size, ttl,
           timeoutSeconds, format);
    // fromLatin1 reads up to the first NUL, so one is forced at the end whatever was written.
    reply.back() = '\0';
    return QString::fromLatin1(reply.data());
}

EchoFigures EchoHost(const QString& host, int32_t size, int16_t ttl, int16_t timeoutSeconds) {
    EchoFigures figures;
    const Loaded& lib = Library();
    if (!lib.echo) {
        // When the library did not load, bind never ran and echoFailure is empty; failure is
        // therefore looked at first.
        figures.failure = (lib.failure.isEmpty() ? lib.echoFailure : lib.failure).left(255);
        return figures;
    }
    KavelinEcho echo{};
    // Every point pings the same host from the same thread: its bytes and the replying
    // address are made once, not for every echo.
    thread_local QString lastHost;
    thread_local QByteArray lastHostBytes;
    // The null test covers a thread's first call with an empty host, which equals the fresh
    // lastHost.
    if (host != lastHost || lastHostBytes.isNull()) {
        lastHost = host;
        lastHostBytes = host.toLatin1();
    }
    lib.echo(&echo, static_cast<int32_t>(sizeof echo), lastHostBytes.constData(), size, ttl,
             timeoutSeconds);
    echo.failure[sizeof echo.failure - 1] = '\0';
    echo.address[sizeof echo.address - 1] = '\0';
    figures.replied = echo.replied == 1;
    // Without a reply only the failure text is set; the other figures keep their defaults.
    if (!figures.replied) {
        figures.failure = QString::fromLatin1(echo.failure);
        return figures;
    }
    thread_local QString lastAddress;
    if (lastAddress != QLatin1String(echo.address))
        lastAddress = QString::fromLatin1(echo.address);
    figures.address = lastAddress;
    figures.bytes = echo.bytes;
    figures.milliseconds = echo.milliseconds;
    figures.microseconds = echo.microseconds;
    figures.ttl = echo.ttl;
    figures.kernelTimestamp = echo.kernelTimestamp == 1;
    return figures;
}

QString EchoReplyText(const EchoFigures& echo) {
    if (!echo.replied)
        return echo.failure;
    // Once a point: one formatting into a buffer, one string. The address is dotted ASCII.
    char address[16] = {};
    for (qsizetype i = 0; i < echo.address.size() && i + 1 < qsizetype(sizeof address); ++i)
        address[i] = static_cast<char>(echo.address.at(i).unicode());
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s,, %d, %d, %d", address, echo.bytes,
                                echo.milliseconds, echo.ttl);
    // snprintf returns the length it wanted, or a negative value on error, so n is held to 0..95
    // before it is used as a length. Even 15 address characters and three 11-character numbers
    // make only 55 with the separators.
    return QString::fromLatin1(line, std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
}
