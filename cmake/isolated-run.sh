#!/bin/sh
# Runs one test with its own XDG folders, HOME and TMPDIR, removed afterwards.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kavelin-test.XXXXXX") || exit 1
mkdir -p "$root/config" "$root/data" "$root/home" "$root/tmp"
XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" HOME="$root/home" \
TMPDIR="$root/tmp" KAVELIN_TEST_ROOT="$root" "$@"
rc=$?
rm -rf "$root"
exit $rc
