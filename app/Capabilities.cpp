#include "app/Capabilities.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QString>

#include "engine/PingLoader.h"

namespace {

struct CapabilitySets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool HoldsAny(const CapabilitySets& sets) {
    for (const auto& d : sets.data) {
        if (d.effective != 0 || d.permitted != 0 || d.inheritable != 0)
            return true;
    }
    return false;
}

}  // namespace

void OpenPingSocketAndDropCapabilities() {
    if (getuid() == 0)
        return;
    CapabilitySets sets;
    // capget and capset straight from the kernel: clearing every set needs nothing of libcap.
    if (syscall(SYS_capget, &sets.header, sets.data) != 0 || !HoldsAny(sets))
        return;
    // Time-out 0: the echo only has to make the library open its socket.
    PingHost(QStringLiteral("127.0.0.1"), 32, 128, 0, 0);
    CapabilitySets none;
    if (syscall(SYS_capset, &none.header, none.data) != 0) {
        std::fprintf(stderr, "kavelin: cannot give up the capabilities it was started with: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
}
