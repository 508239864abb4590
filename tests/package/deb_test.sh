#!/bin/sh
# Builds the Debian package as ./kavelin.sh package does, checks it with lintian
# and readelf, installs it with dpkg into a root of its own (a copy-on-write
# overlay of this machine's root in a private mount namespace, so the machine's
# own dpkg database is never touched), runs the installed program there, and
# purges it again, leaving nothing behind.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=${KAVELIN_SOURCE_DIR:?}
build=${KAVELIN_BUILD_DIR:?}
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing into a root of its own needs root"
    exit 77
fi

# The package tree lives beside the test tree, so that a second run only
# builds what changed.
tree=$build/package-tree
rm -f "$tree"/kavelin_*.deb
KAVELIN_PACKAGE_DIR=$tree KAVELIN_JOBS=${KAVELIN_PACKAGE_JOBS:-4} "$src/kavelin.sh" package \
    >"$TMPDIR/package.log" 2>&1 || { tail -n 40 "$TMPDIR/package.log" >&2; fail "./kavelin.sh package"; }
set -- "$tree"/kavelin_*_amd64.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "no single kavelin_<version>_amd64.deb in $tree: $*"
deb=$1
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kavelin_${version}_amd64.deb" ] || fail "file name $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = kavelin ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in 'libc6 (>=' 'libqt6core6 (>=' 'libsqlite3-0'; do
    case $depends in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

# lintian: no error and no warning (pedantic and info tags are shown in the
# log), and none of its hardening tags at any level.
lintian -I --pedantic --fail-on error,warning "$deb" >"$TMPDIR/lintian.txt" 2>&1 ||
    { cat "$TMPDIR/lintian.txt" >&2; fail "lintian"; }
if grep -E '^[EW]: |hardening' "$TMPDIR/lintian.txt" >&2; then fail "lintian tags"; fi

files=$TMPDIR/files
dpkg-deb -x "$deb" "$files"
for f in usr/bin/kavelin usr/lib/kavelin/libkavelin.so usr/lib/kavelin/libkavelin-qm.so \
         usr/lib/kavelin/libkavelin-window.so usr/share/man/man1/kavelin.1.gz \
         usr/share/doc/kavelin/copyright usr/share/doc/kavelin/changelog.gz \
         usr/lib/systemd/system/kavelin@.service usr/share/bash-completion/completions/kavelin \
         usr/share/kavelin/Help/Help.htm; do
    [ -s "$files/$f" ] || fail "the package lacks $f"
done
grep -q '^License: Apache-2.0$' "$files/usr/share/doc/kavelin/copyright" || fail "copyright"
gzip -t "$files/usr/share/man/man1/kavelin.1.gz" || fail "man page compression"
# Every ELF file: stripped, no debug data, no executable stack; the dynamically
# linked ones with full RELRO and the stack protector, the programs as PIE.
# (lintian above speaks for _FORTIFY_SOURCE: hardening-no-fortify-functions.)
find "$files" -type f | while read -r f; do
    [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    name=${f#"$files"/}
    sections=$(readelf -SW "$f")
    case $sections in *.debug_* | *.symtab*) fail "$name is not stripped" ;; esac
    readelf -lW "$f" | grep GNU_STACK | grep -q RWE && fail "$name: executable stack"
    readelf -dW "$f" | grep -q '(NEEDED)' || continue
    readelf -lW "$f" | grep -q GNU_RELRO || fail "$name: no RELRO"
    readelf -dW "$f" | grep -q 'BIND_NOW' || fail "$name: no BIND_NOW"
    readelf -sW --dyn-syms "$f" | grep -q '__stack_chk_fail' || fail "$name: no stack protector"
    if readelf -lW "$f" | grep -q 'Requesting program interpreter'; then
        readelf -hW "$f" | grep -q 'DYN (Position-Independent' || fail "$name is no PIE"
    fi
done

unshare --mount --propagation private sh -eu "$here/deb_in_root.sh" "$deb" "$TMPDIR/root" ||
    fail "install, run and purge in a root of its own"
echo "package test passed"
