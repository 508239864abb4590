#!/bin/sh
# What a packager checks in the installed files: the man page lints clean,
# the desktop entry validates, and the service template is a sound unit that
# starts this install's program as a scheduled run.
set -eu
. "$(dirname "$0")/install-prefix.sh"
# man's seccomp sandbox refuses what a preloaded libfaketime does (the suite
# also runs under faketime); the page is our own.
export MAN_DISABLE_SECCOMP=1

page=$TMPDIR/kavelin.1
gzip -dc "$prefix/share/man/man1/kavelin.1.gz" >"$page" || fail "man page not gzip"
mandoc -T lint "$page" >"$TMPDIR/mandoc.txt" 2>&1 || true
[ ! -s "$TMPDIR/mandoc.txt" ] || { cat "$TMPDIR/mandoc.txt" >&2; fail "mandoc -T lint"; }
MANWIDTH=80 man --warnings -l "$page" 2>"$TMPDIR/man.txt" >/dev/null || fail "man"
[ ! -s "$TMPDIR/man.txt" ] || { cat "$TMPDIR/man.txt" >&2; fail "man --warnings"; }

desktop-file-validate "$prefix/share/applications/kavelin.desktop" >"$TMPDIR/desktop.txt" 2>&1 ||
    true
[ ! -s "$TMPDIR/desktop.txt" ] || { cat "$TMPDIR/desktop.txt" >&2; fail "desktop-file-validate"; }

unit=$prefix/lib/systemd/system/kavelin@.service
[ -s "$unit" ] || fail "no service template"
# The keys it is there for, with this install's program.
for line in "ExecStart=$prefix/bin/kavelin -schedultask %I" 'User=kavelin' \
            'Restart=on-failure' 'KillSignal=SIGTERM' 'RestartPreventExitStatus=2' \
            'WantedBy=multi-user.target'; do
    grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
if command -v systemd-analyze >/dev/null; then
    # verify also asks man for the Documentation= page; it says what it
    # ignores but exits 0 all the same, so any word from it is a fault.
    MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$TMPDIR/verify.txt" 2>&1 ||
        { cat "$TMPDIR/verify.txt" >&2; fail "systemd-analyze verify"; }
    [ ! -s "$TMPDIR/verify.txt" ] || { cat "$TMPDIR/verify.txt" >&2; fail "systemd-analyze verify"; }
else
    # Without systemd: sections and keys of a service template, each known.
    awk '
        /^[ \t]*(#|;|$)/ { next }
        /^\[(Unit|Service|Install)\]$/ { section = $0; next }
        /^\[/ { print "unknown section " $0; bad = 1; next }
        {
            key = $0; sub(/=.*/, "", key)
            known = section == "[Unit]" && key ~ /^(Description|Documentation|Wants|After)$/ ||
                    section == "[Service]" && key ~ /^(Type|User|ExecStart|KillSignal|TimeoutStopSec|Restart|RestartSec|RestartPreventExitStatus)$/ ||
                    section == "[Install]" && key ~ /^WantedBy$/
            if (!known || index($0, "=") == 0) { print "unknown line " $0 " in " section; bad = 1 }
        }
        END { exit bad }' "$unit" || fail "the unit does not parse"
fi
echo "packager checks passed"
