#pragma once

#include <string>
#include <vector>

// With raised privileges (a file capability such as cap_net_raw, setuid or
// setgid: the kernel's AT_SECURE) the environment belongs to whoever started
// the program, and none of it may choose a file the program reads or a
// library it loads.
//
// In that secure mode: removes every variable through which the program, Qt or a
// library of an unattended run would read a folder or load code from a place
// of the caller's choosing, and sets HOME to the password database's home of
// the real user. Returns the names of the variables that were set (HOME
// only when it differed); does nothing outside secure mode. Runs first in
// main(), before any other thread exists.
std::vector<std::string> ScrubEnvironmentInSecureMode();
