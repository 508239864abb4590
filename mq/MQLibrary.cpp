#include "mq/MQLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <unistd.h>

namespace {

constexpr const char* kIbmFolder = "/opt/mqm/lib64";
constexpr const char* kBuiltInName = "libkavelin-qm.so";

std::string LoaderError() {
    const char* e = dlerror();
    return e ? std::string(e) : std::string("unknown loader error");
}

// The loader's text without the file name it starts with, when it names
// `path` itself: the fault texts name the path once.
std::string LoaderReason(const std::string& path, const std::string& text) {
    const std::string lead = path + ": ";
    return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
}

std::string NamedFault(const std::string& path, const std::string& text) {
    return path + ": " + LoaderReason(path, text);
}

std::string LoadedPath(void* handle, const std::string& fallback) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return fallback;
}

// The loader reports a missing file as "<name>: cannot open shared object
// file: No such file or directory". Anything else (wrong ELF class, a missing
// dependency of IBM's library) means the library is there but broken, which
// must be shown rather than hidden behind the built-in queue manager.
bool IsNotFound(const std::string& error, const std::string& name) {
    return error.rfind(name + ":", 0) == 0 &&
           error.find("No such file or directory") != std::string::npos;
}

}  // namespace

const char* MQLibrary::IbmName(MQLibraryKind kind) {
    return kind == MQLibraryKind::Client ? "libmqic_r.so" : "libmqm_r.so";
}

const MQLibrary& MQLibrary::Get(MQLibraryKind kind) {
    // Function statics are initialised once, even with concurrent callers.
    if (kind == MQLibraryKind::Client) {
        static const MQLibrary client(MQLibraryKind::Client);
        return client;
    }
    static const MQLibrary server(MQLibraryKind::Server);
    return server;
}

std::string MQLibrary::BuiltInFolder() {
    if (const char* dir = std::getenv("KAVELIN_QM_DIR"); dir && *dir)
        return dir;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "lib/kavelin";
    return (exe.parent_path() / ".." / "lib" / "kavelin").lexically_normal().string();
}

MQLibrary::MQLibrary(MQLibraryKind kind) {
    load(kind);
    if (!ok_)
        status_ = std::string("No MQ library available (") + IbmName(kind) + ")";
}

void MQLibrary::load(MQLibraryKind kind) {
    const std::string name = IbmName(kind);
    const bool needConnx = kind == MQLibraryKind::Client;

    // RTLD_LOCAL: the verbs of one library must never become those another
    // library's own internal calls bind to (IBM's MQCONN calls its MQCONNX).
    dlerror();
    if (void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        const std::string path = LoadedPath(h, name);
        if (bind(h, path, needConnx))
            status_ = name + " (" + std::filesystem::path(path).parent_path().string() + ")";
        return;
    }
    const std::string searchError = LoaderError();
    if (!IsNotFound(searchError, name)) {
        fault_ = NamedFault(name, searchError);
        return;
    }

    const std::string ibmPath = std::string(kIbmFolder) + "/" + name;
    if (access(ibmPath.c_str(), F_OK) == 0) {
        void* h = dlopen(ibmPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            fault_ = NamedFault(ibmPath, LoaderError());
            return;
        }
        if (bind(h, ibmPath, needConnx))
            status_ = name + " (" + kIbmFolder + ")";
        return;
    }

    const std::string builtInPath = BuiltInFolder() + "/" + kBuiltInName;
    void* h = dlopen(builtInPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        fault_ = name + " not found (" + LoaderReason(name, searchError) + "; not in " +
                 kIbmFolder + "), and the built-in queue manager " + builtInPath +
                 " cannot be loaded: " + LoaderReason(builtInPath, LoaderError());
        return;
    }
    if (bind(h, builtInPath, needConnx)) {
        builtIn_ = true;
        status_ = "Using built-in queue manager (" + name + " not found)";
    }
}

bool MQLibrary::bind(void* handle, const std::string& path, bool needConnx) {
    auto sym = [&](const char* entry, auto& slot) {
        dlerror();
        void* p = dlsym(handle, entry);
        if (!p) {
            if (fault_.empty())
                fault_ = NamedFault(path, LoaderError());
            return false;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
        return true;
    };
    bool all = sym("MQCONN", api_.MQCONN);
    all = sym("MQOPEN", api_.MQOPEN) && all;
    all = sym("MQPUT", api_.MQPUT) && all;
    all = sym("MQGET", api_.MQGET) && all;
    all = sym("MQCLOSE", api_.MQCLOSE) && all;
    all = sym("MQDISC", api_.MQDISC) && all;
    if (needConnx)
        all = sym("MQCONNX", api_.MQCONNX) && all;
    ok_ = all;
    if (!ok_)
        api_ = EntryPoints{};
    return ok_;
}
