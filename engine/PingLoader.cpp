#include "engine/PingLoader.h"

#include <array>
#include <dlfcn.h>
#include <mutex>

#include <QByteArray>
#include <QFile>

#include "settings/Paths.h"

namespace {

using PingFn = void (*)(char*, int32_t, const char*, int32_t, int16_t, int16_t, int32_t);

struct Loaded {
    PingFn fn = nullptr;
    QString reason;   // the loader's error
    QString failure;  // the reply text in its place
};

const Loaded& Library() {
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray path = QFile::encodeName(PingLibraryPath());
        // Never closed: the function stays bound for the life of the process.
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.reason = QString::fromLocal8Bit(dlerror());
            loaded.failure = QStringLiteral("Ping library not loaded: %1").arg(loaded.reason);
            return;
        }
        dlerror();
        loaded.fn = reinterpret_cast<PingFn>(dlsym(handle, "Ping"));
        if (!loaded.fn) {
            const char* why = dlerror();
            loaded.reason = QStringLiteral("no entry point Ping: %1")
                                .arg(QString::fromLocal8Bit(why ? why : "not found"));
            loaded.failure =
                QStringLiteral("Ping library %1 has %2").arg(PingLibraryPath(), loaded.reason);
        }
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
    std::array<char, 256> reply{};
    const QByteArray hostBytes = host.toLatin1();
    lib.fn(reply.data(), static_cast<int32_t>(reply.size()), hostBytes.constData(), size, ttl,
           timeoutSeconds, format);
    reply.back() = '\0';
    return QString::fromLatin1(reply.data());
}
