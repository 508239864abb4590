#include "settings/SecureEnvironment.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

// Folders of the hive, the queue manager definitions, the tasks and the
// results; the built-in queue manager's folder; Qt's plugin folders and a
// library Qt opens by name; libproxy's module folder (linked by QtNetwork).
// The dynamic loader already drops LD_* and the like in secure mode, and
// OpenSSL reads its own variables through secure_getenv.
constexpr const char* kPathVariables[] = {
    "KAVELIN_QM_DIR",
    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QT_VULKAN_LIB",
    "PX_MODULE_PATH",
};

// A home that cannot be looked up becomes "/", where nothing can be created:
// better than a folder the caller named.
std::string PasswordHome(uid_t uid) {
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return std::string(1, '/');
    return found->pw_dir;
}

}  // namespace

std::vector<std::string> ScrubEnvironmentInSecureMode() {
    std::vector<std::string> ignored;
    if (getauxval(AT_SECURE) == 0)
        return ignored;
    for (const char* name : kPathVariables) {
        if (std::getenv(name)) {
            ignored.emplace_back(name);
            unsetenv(name);
        }
    }
    const std::string home = PasswordHome(getuid());
    const char* given = std::getenv("HOME");
    if (!given || home != given) {
        if (given)
            ignored.emplace_back("HOME");
        setenv("HOME", home.c_str(), 1);
    }
    return ignored;
}
