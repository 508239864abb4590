#!/bin/sh
# The library's dynamic interface: Ping and PingEcho are its only defined exports, and libc is
# all it needs
# (the sanitizer runtimes are allowed when the build is instrumented).
set -u
lib=$1
status=0
exports=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $8 != "" {print $8}' | sort -u)
if [ "$exports" != "$(printf 'Ping\nPingEcho\n')" ]; then
    echo "FAIL: exported symbols: $exports" >&2
    status=1
fi
readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r needed; do
    case "$needed" in
        libc.so.*) ;;
        libasan.so.* | libubsan.so.*) ;;
        *) echo "FAIL: needs $needed" >&2; exit 1 ;;
    esac
done || status=1
readelf -d "$lib" | grep -q '(NEEDED).*\[libc\.so\.' || { echo "FAIL: libc not linked" >&2; status=1; }
[ $status -eq 0 ] && echo "exports and dependencies as expected"
exit $status
