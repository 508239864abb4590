#!/bin/sh
# The installed binaries are hardened: position-independent, full RELRO with
# immediate binding, stack protector and, in an optimised build,
# _FORTIFY_SOURCE's checked functions. Runs on the build tree it is given
# (KAVELIN_BUILD_DIR), for example a Release tree:
#   KAVELIN_BUILD_DIR=build KAVELIN_BUILD_TYPE=Release TMPDIR=/tmp tests/install/hardening_test.sh
set -eu
build=${KAVELIN_BUILD_DIR:?}
type=${KAVELIN_BUILD_TYPE:-}
prefix=$TMPDIR/hardening-prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$TMPDIR/install.log" 2>&1 ||
    { cat "$TMPDIR/install.log" >&2; fail "cmake --install"; }

# The programs and every library of their own.
set -- "$prefix/bin/kavelin" "$prefix/lib/kavelin/kavelin" "$prefix"/lib/kavelin/*.so
[ $# -ge 5 ] || fail "expected the launcher, the program and three libraries, found $*"
for f in "$@"; do
    name=${f#"$prefix"/}
    readelf -lW "$f" >"$TMPDIR/segments"
    readelf -dW "$f" >"$TMPDIR/dynamic"
    grep -q 'GNU_RELRO' "$TMPDIR/segments" || fail "$name has no RELRO segment"
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$TMPDIR/dynamic" || fail "$name binds lazily"
    readelf -hW "$f" | grep -q 'Type:.*DYN' || fail "$name is not position-independent"
    readelf -sW "$f" | grep -q '__stack_chk_fail' || fail "$name has no stack protector"
done
readelf -lW "$prefix/bin/kavelin" | grep -q 'INTERP' && fail "bin/kavelin is not statically linked"

case "$type" in
    Release|RelWithDebInfo|MinSizeRel) optimised=yes ;;
    *) optimised=no ;;
esac
if [ "$optimised" = yes ] && [ "${KAVELIN_SANITIZE:-OFF}" != ON ]; then
    for f in "$prefix/lib/kavelin/kavelin" "$prefix/lib/kavelin/libkavelin.so" \
             "$prefix/lib/kavelin/libkavelin-qm.so"; do
        readelf -sW "$f" | grep -Eq '__[a-z0-9_]+_chk(@|$| )' ||
            fail "${f#"$prefix"/} calls none of _FORTIFY_SOURCE's checked functions"
    done
    echo "hardening test passed (with _FORTIFY_SOURCE)"
else
    # glibc's checks need optimisation; the sanitizer tree checks at run time instead.
    echo "hardening test passed (a $type build: _FORTIFY_SOURCE is not checked)"
fi
