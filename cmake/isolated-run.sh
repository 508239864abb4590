#!/bin/sh
# Runs one test with its own XDG folders, HOME and TMPDIR, removed afterwards.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kavelin-test.XXXXXX") || exit 1
mkdir -p "$root/config" "$root/data" "$root/home" "$root/tmp"
# Under faketime (scripts/ctest-faketime.sh) libfaketime is preloaded ahead of
# the ASan runtime, which then refuses to start unless told otherwise.
case "${LD_PRELOAD:-}" in
    *faketime*) ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
                export ASAN_OPTIONS ;;
esac
XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" HOME="$root/home" \
TMPDIR="$root/tmp" KAVELIN_TEST_ROOT="$root" "$@"
rc=$?
rm -rf "$root"
exit $rc
