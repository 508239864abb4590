#!/bin/bash
# A copy of the install tree with cap_net_raw on the program, run as another user in a network
# namespace whose ping group range is closed (so only the raw socket can echo): the pings
# answer, and once the first one is out no thread of the process holds any capability.
set -u
build=${KAVELIN_BUILD_DIR:?}
fail() { echo "FAIL: $*" >&2; exit 1; }
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; }
trap cleanup EXIT

# The other user must reach the installed copy and its own folders.
chmod 711 "${KAVELIN_TEST_ROOT:?}" "$TMPDIR"
dest=$TMPDIR/dest
DESTDIR=$dest cmake --install "$build" --prefix /opt/kv >"$TMPDIR/install.log" 2>&1 ||
    { cat "$TMPDIR/install.log" >&2; fail "cmake --install"; }
chmod -R go+rX "$dest"
# The capability belongs on the program itself; bin/kavelin is only its launcher.
program=$dest/opt/kv/lib/kavelin/kavelin
setcap cap_net_raw+ep "$program" || fail "setcap"

user=$TMPDIR/user
mkdir -p "$user/home"
chown -R 65534:65534 "$user"
# With the capability the program takes its home from the password database,
# not from the environment: the other user's home is set in a private copy.
sed "s|^\([^:]*:[^:]*:65534:[^:]*:[^:]*:\)[^:]*:|\1$user/home:|" /etc/passwd >"$TMPDIR/passwd"
grep -q ":65534:.*:$user/home:" "$TMPDIR/passwd" || fail "no user 65534 in /etc/passwd"
as_user() {
    unshare --net --mount --propagation private sh -c \
        'ip link set lo up && mount --bind "$1" /etc/passwd && shift && exec "$@"' sh \
        "$TMPDIR/passwd" setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$user/home" TMPDIR="$user/home" "$@"
}

reg=$user/home/profile.reg
{
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Caps]\r\n'
    printf '"ProfileName"="Caps"\r\n"SenderQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"\r\n'
    printf '"RecieverQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"\r\n"ShowPingStatistics"="True"\r\n'
    printf '"PingAddress"="127.0.0.1"\r\n"PingTimeout"="2"\r\n"VisibleResultColumns"="1023"\r\n'
} >"$reg"
chown 65534:65534 "$reg"
as_user "$program" --import-settings "$reg" >/dev/null || fail "import as the other user"

# Points every 100 ms; the JSON Lines file says when the first ping is done.
events=$user/home/run.jsonl
as_user "$program" --jsonl "$events" -p Caps -n 40 -w 100 -f "$user/home/r.txt" \
    2>"$TMPDIR/run.err" &
pid=$!
for _ in $(seq 200); do
    grep -q '"event":"point"' "$events" 2>/dev/null && break
    sleep 0.05
done
grep -q '"event":"point"' "$events" 2>/dev/null || { cat "$TMPDIR/run.err" >&2; fail "no point"; }
# The program runs below unshare's sh and setpriv, which exec it: the pid is the same.
kavelin_pid=$(pgrep -P "$pid" -x kavelin || true)
[ -n "$kavelin_pid" ] || kavelin_pid=$pid
[ "$(readlink "/proc/$kavelin_pid/exe")" = "$program" ] ||
    fail "process $kavelin_pid is $(readlink "/proc/$kavelin_pid/exe")"
[ "$(awk '/^Uid:/ { print $2 }' "/proc/$kavelin_pid/status")" = 65534 ] || fail "not the other user"
threads=0
for status in /proc/"$kavelin_pid"/task/*/status; do
    threads=$((threads + 1))
    for set in CapEff CapPrm CapInh CapAmb; do
        value=$(awk -v s="$set:" '$1 == s { print $2 }' "$status")
        [ "$value" = 0000000000000000 ] || fail "$status: $set $value"
    done
done
echo "ok: no capability left in any of the $threads threads"
wait "$pid"
rc=$?
pid=
[ $rc -eq 0 ] || { cat "$TMPDIR/run.err" >&2; fail "run exit status $rc"; }

# The echoes went out on the raw socket opened before the drop.
tr -d '\r' <"$user/home/r.txt" >"$TMPDIR/r.lf"
replies=$(grep -c '^[0-9-]*, [0-9:]*, [<0-9 ]* ms, 127\.0\.0\.1, 32, ' "$TMPDIR/r.lf" || true)
[ "$replies" -eq 40 ] || { cat "$TMPDIR/r.lf" >&2; fail "$replies of 40 points had a ping reply"; }
echo "ok: 40 points with ping replies"
