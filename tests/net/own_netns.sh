#!/bin/sh
# Runs a test program in a network namespace of its own, without a name and
# gone when the program ends: loopback is up, and 10.99.0.0/24 is routed into
# loopback, where nothing answers, so a route trace to 10.99.0.2 runs until it
# is ended. Nothing leaves the machine, and the ICMP counters of
# /proc/net/snmp count only this program's echoes.
set -u
exec unshare --net /bin/sh -c '
    ip link set lo up && ip route add 10.99.0.0/24 dev lo || exit 1
    KAVELIN_SILENT_HOST=10.99.0.2 exec "$@"' own_netns "$@"
