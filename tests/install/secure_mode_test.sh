#!/bin/sh
# What another user can make the program load.
# 1. With raised privileges (a copy of the install tree whose program has
#    cap_net_raw, run as a second user) no environment variable chooses a
#    library or a folder: a library planted in KAVELIN_QM_DIR and a plugin
#    folder in QT_PLUGIN_PATH are not used, and the settings live in the
#    user's own home, whatever XDG_CONFIG_HOME says.
# 2. IBM's library names are never opened from the current folder, which an
#    empty or relative element of LD_LIBRARY_PATH means to the loader.
set -eu
build=${KAVELIN_BUILD_DIR:?}
planted=${KAVELIN_PLANTED_LIBRARY:?}
fail() { echo "FAIL: $*" >&2; exit 1; }

# The second user must reach the copy: the test's own folders are owner-only.
chmod 711 "$KAVELIN_TEST_ROOT" "$TMPDIR"
dest=$TMPDIR/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$TMPDIR/install.log" 2>&1 ||
    { cat "$TMPDIR/install.log" >&2; fail "cmake --install"; }
kavelin=$dest/usr/bin/kavelin
program=$dest/usr/lib/kavelin/kavelin
chmod -R a+rX "$dest"

work=$TMPDIR/work
mkdir -m 1777 "$work"
evil=$TMPDIR/evil
mkdir -p "$evil/plugins/tls"
cp "$planted" "$evil/libkavelin-qm.so"
cp "$planted" "$evil/plugins/tls/libplanted.so"
chmod -R a+rX "$evil"

# The second user's home, in a private mount namespace's /etc/passwd.
home=$work/home
mkdir -m 700 "$home"
chown 65534:65534 "$home"
sed "s|^\([^:]*:[^:]*:65534:[^:]*:[^:]*:\)[^:]*:|\1$home:|" /etc/passwd >"$TMPDIR/passwd"
grep -q ":65534:.*:$home:" "$TMPDIR/passwd" || fail "no user 65534 in /etc/passwd"

# Runs the copy as user 65534 with a hostile environment; $1 names the run.
run_as_second_user() {
    name=$1
    rm -f "$work/marker"
    unshare --mount --propagation private sh -c '
        mount --bind "$1" /etc/passwd && shift && exec "$@"' sh "$TMPDIR/passwd" \
    setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work/fakehome" XDG_CONFIG_HOME="$work/xdg-config" XDG_DATA_HOME="$work/xdg-data" \
        KAVELIN_QM_DIR="$evil" QT_PLUGIN_PATH="$evil/plugins" QT_DEBUG_PLUGINS=1 \
        KAVELIN_PLANTED_MARKER="$work/marker" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
        "$kavelin" --pushgateway https://127.0.0.1:1 -p T -n 1 -w 0 -f "$work/$name.txt" \
        >"$work/$name.out" 2>"$work/$name.err" || true
}

# Without the capability the environment is the user's own to choose: the
# planted library is loaded. This shows that the test sees a load.
run_as_second_user plain
[ -s "$work/marker" ] || { cat "$work/plain.err" >&2; fail "the planted library was not loaded without raised privileges"; }
grep -q "checking directory path \"$evil/plugins/tls\"" "$work/plain.err" ||
    fail "Qt did not look at QT_PLUGIN_PATH without raised privileges"

setcap cap_net_raw+ep "$program"
getcap "$program" | grep -q cap_net_raw || fail "setcap on the copy did not hold"
rm -rf "$work/xdg-config" "$work/xdg-data" "$work/fakehome"
run_as_second_user raised
[ -e "$work/marker" ] && fail "with raised privileges the library in KAVELIN_QM_DIR was loaded"
grep -q "$evil/plugins" "$work/raised.err" &&
    fail "with raised privileges Qt looked in QT_PLUGIN_PATH: $(grep "$evil" "$work/raised.err" | head -1)"
grep -qx "kavelin: running with raised privileges: KAVELIN_QM_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME, QT_PLUGIN_PATH, HOME ignored" \
    "$work/raised.err" || { cat "$work/raised.err" >&2; fail "the ignored variables are not named"; }
tr -d '\r' <"$work/raised.txt" | grep -q '^MQ Library     : Using built-in queue manager' ||
    fail "the installed built-in queue manager did not serve: $(cat "$work/raised.err")"
[ -s "$home/.config/Brondel/KAVELIN/registry.db" ] || fail "the hive is not in the user's own home"
for f in xdg-config xdg-data fakehome; do
    [ -e "$work/$f" ] && fail "with raised privileges the program used $f"
done

# IBM's library names in the current folder: an empty element of
# LD_LIBRARY_PATH, a trailing colon and a relative folder all mean it to the
# loader. An absolute folder is still searched (the control).
setcap -r "$program"
cwd=$TMPDIR/cwd
mkdir -p "$cwd/rel"
cp "$planted" "$cwd/libmqm_r.so"
cp "$planted" "$cwd/rel/libmqm_r.so"
cd "$cwd"
for path in ":/x" "/x:" "/x::/y" "." "rel"; do
    rm -f "$work/marker"
    LD_LIBRARY_PATH=$path KAVELIN_PLANTED_MARKER=$work/marker \
        "$kavelin" -p T -n 1 -w 0 -f "$cwd/r.txt" 2>"$cwd/err.txt" ||
        fail "LD_LIBRARY_PATH=$path: exit status $? ($(cat "$cwd/err.txt"))"
    [ -e "$work/marker" ] && fail "LD_LIBRARY_PATH=$path loaded libmqm_r.so from the current folder"
    tr -d '\r' <"$cwd/r.txt" | grep -q '^MQ Library     : Using built-in queue manager (libmqm_r.so not found)' ||
        fail "LD_LIBRARY_PATH=$path: the built-in queue manager did not serve"
done
rm -f "$work/marker"
LD_LIBRARY_PATH=/x:$cwd KAVELIN_PLANTED_MARKER=$work/marker \
    "$kavelin" -p T -n 1 -w 0 -f "$cwd/r.txt" 2>"$cwd/err.txt" || true
[ -s "$work/marker" ] || fail "a library in an absolute folder of LD_LIBRARY_PATH was not loaded"
grep -q "$cwd/libmqm_r.so" "$cwd/err.txt" "$cwd/r.txt" ||
    fail "the fault does not name the library that was loaded"

echo "secure mode test passed"
