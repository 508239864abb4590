#include "mq/MQLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <QFile>

#include "settings/Paths.h"

namespace {

// IBM MQ's default installation, and the links a primary installation makes.
constexpr const char* kIbmFolders[] = {"/opt/mqm/lib64", "/usr/lib64"};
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

// Where IBM's library is looked for, in order: the known installation
// folders, then the absolute folders of LD_LIBRARY_PATH. Never by bare name:
// the loader would take an empty or relative element of LD_LIBRARY_PATH (what
// "export LD_LIBRARY_PATH=/x:$LD_LIBRARY_PATH" leaves when it was unset) as
// the current folder.
std::vector<std::string> IbmFolders() {
    std::vector<std::string> folders(std::begin(kIbmFolders), std::end(kIbmFolders));
    const char* variable = secure_getenv("LD_LIBRARY_PATH");
    std::string_view rest = variable ? variable : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string element(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (element.starts_with('/') &&
            std::find(folders.begin(), folders.end(), element) == folders.end())
            folders.push_back(element);
    }
    return folders;
}

std::string Joined(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& f : folders)
        text += (text.empty() ? "" : ", ") + f;
    return text;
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
    if (const char* dir = secure_getenv("KAVELIN_QM_DIR"); dir && *dir)
        return dir;
    return QFile::encodeName(PrivateLibraryFolder()).toStdString();
}

MQLibrary::MQLibrary(MQLibraryKind kind) {
    load(kind);
    if (!ok_)
        status_ = std::string("No MQ library available (") + IbmName(kind) + ")";
}

void MQLibrary::load(MQLibraryKind kind) {
    const std::string name = IbmName(kind);
    const bool needConnx = kind == MQLibraryKind::Client;

    // The first folder that holds the file decides: a library that is there
    // but does not load (wrong ELF class, a missing dependency of IBM's) must
    // be shown rather than hidden behind another one or the built-in queue
    // manager. RTLD_LOCAL: the verbs of one library must never become those
    // another library's own internal calls bind to (IBM's MQCONN calls its
    // MQCONNX).
    const std::vector<std::string> folders = IbmFolders();
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), F_OK) != 0)
            continue;
        dlerror();
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            fault_ = NamedFault(path, LoaderError());
            return;
        }
        if (bind(h, path, needConnx))
            status_ = name + " (" + folder + ")";
        return;
    }

    const std::string builtInPath = BuiltInFolder() + "/" + kBuiltInName;
    dlerror();
    void* h = dlopen(builtInPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        fault_ = name + " not found (looked in " + Joined(folders) +
                 "), and the built-in queue manager " + builtInPath +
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
