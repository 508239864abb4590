#pragma once

// A user may give the program cap_net_raw (setcap) for the raw ICMP socket. That socket is
// opened here, once and kept by the ping library, and then every capability is given up, so
// that nothing the program does later (files, libraries, child processes) runs with it.
// Must run before any thread starts: each thread holds capabilities of its own, and a new one
// takes its creator's. A process of root (real user id 0) is left as it is.
void OpenPingSocketAndDropCapabilities();
