#!/bin/sh
# Installs the build tree into a fresh prefix and runs the installed program:
# its version, its help texts, and a counted run on the built-in queue manager.
set -eu
. "$(dirname "$0")/install-prefix.sh"

for f in bin/kavelin lib/kavelin/kavelin lib/kavelin/libkavelin.so lib/kavelin/libkavelin-qm.so \
         lib/kavelin/libkavelin-window.so \
         share/kavelin/Help/Help.htm share/kavelin/screenshots/idle.png \
         share/kavelin/screenshots/run.png share/kavelin/screenshots/about.png \
         share/applications/kavelin.desktop share/icons/hicolor/scalable/apps/kavelin.svg \
         share/man/man1/kavelin.1.gz share/bash-completion/completions/kavelin \
         lib/systemd/system/kavelin@.service share/doc/kavelin/LICENSE; do
    [ -s "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/kavelin" ] || fail "bin/kavelin is not executable"
[ -x "$prefix/lib/kavelin/kavelin" ] || fail "lib/kavelin/kavelin is not executable"

# The monitoring examples are installed together and hold as installed.
monitoring=$prefix/share/kavelin/monitoring
for f in prometheus.yml kavelin.rules.yml kavelin.rules.test.yml alertmanager.yml \
         grafana-dashboard.json; do
    [ -s "$monitoring/$f" ] || fail "missing share/kavelin/monitoring/$f"
done
(cd "$monitoring" && promtool check config prometheus.yml && promtool test rules kavelin.rules.test.yml) \
    >"$TMPDIR/promtool.log" 2>&1 || { cat "$TMPDIR/promtool.log" >&2; fail "installed examples"; }

# Every picture the guide shows is installed where the page looks for it.
grep -o 'src="[^"]*"' "$prefix/share/kavelin/Help/Help.htm" | sed 's/src="//; s/"$//' |
while read -r img; do
    [ -s "$prefix/share/kavelin/Help/$img" ] || fail "Help.htm shows $img, which is not installed"
done

grep -qx 'Exec=kavelin' "$prefix/share/applications/kavelin.desktop" || fail "desktop Exec"
grep -qx 'Icon=kavelin' "$prefix/share/applications/kavelin.desktop" || fail "desktop Icon"
gzip -dc "$prefix/share/man/man1/kavelin.1.gz" >"$TMPDIR/kavelin.1"
for section in 'SYNOPSIS' 'EXIT STATUS' 'FILES' 'ENVIRONMENT'; do
    grep -q "^\.SH $section" "$TMPDIR/kavelin.1" || fail "man page lacks $section"
done

version=$("$prefix/bin/kavelin" --version | head -n 1)
[ "$version" = "kavelin 2.2.145" ] || fail "--version printed '$version'"

# An incomplete command line prints the usage text and exits 2.
set +e
"$prefix/bin/kavelin" -p Inst -n 5 2>"$TMPDIR/usage.txt"
status=$?
set -e
[ $status -eq 2 ] || fail "usage exit status $status"
grep -q 'Usage: kavelin' "$TMPDIR/usage.txt" || fail "usage text"

# A counted run of the installed program: it must find its libraries
# relative to itself (nothing of the build tree on any path).
reg=$TMPDIR/profile.reg
printf 'Windows Registry Editor Version 5.00\r\n\r\n' >"$reg"
printf '[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN]\r\n"Version"="2.2.145"\r\n\r\n' >>"$reg"
printf '[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Inst]\r\n"ProfileName"="Inst"\r\n' >>"$reg"
printf '"SenderQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"\r\n' >>"$reg"
printf '"RecieverQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"\r\n"MeasureWaitInterval"="0"\r\n' >>"$reg"
"$prefix/bin/kavelin" --import-settings "$reg" >/dev/null || fail "import"

cd "$TMPDIR"
env -u KAVELIN_QM_DIR "$prefix/bin/kavelin" -p Inst -n 3 -f "$TMPDIR/r.txt" ||
    fail "counted run exit status $?"
tr -d '\r' <"$TMPDIR/r.txt" >"$TMPDIR/r.lf"
grep -q '^Active Profile : Inst$' "$TMPDIR/r.lf" || fail "results header"
grep -q '^MQ Library     : Using built-in queue manager' "$TMPDIR/r.lf" || fail "library line"
rows=$(grep -c '^[0-9-]*, [0-9:]*, [0-9]* ms' "$TMPDIR/r.lf" || true)
[ "$rows" -eq 3 ] || { cat "$TMPDIR/r.lf" >&2; fail "expected 3 result rows, found $rows"; }
grep -q "$(printf '\r$')" "$TMPDIR/r.txt" || fail "results file lines must end in CR LF"
# The guide's own example: its settings file and its definitions file for
# the built-in queue manager give a profile that measures.
help=$prefix/share/kavelin/Help/Help.htm
sed -n '/^<pre>REGEDIT4$/,/<\/pre>/p' "$help" | sed 's/<[^>]*>//g' |
    awk '/^REGEDIT4$/ { n++ } n == 1' >"$TMPDIR/loop.reg"
grep -q '"ProfileName"="Loop"' "$TMPDIR/loop.reg" || fail "the guide's profile example"
mkdir -p "$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs"
sed -n '/^<pre>DEFINE QLOCAL(APP.BACK)/,/<\/pre>/p' "$help" | sed 's/<[^>]*>//g' \
    >"$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs/QM1.mqsc"
grep -q QREMOTE "$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs/QM1.mqsc" || fail "the guide's mqsc example"
"$prefix/bin/kavelin" --import-settings "$TMPDIR/loop.reg" >/dev/null || fail "import of the guide's example"
"$prefix/bin/kavelin" -p Loop -n 2 -f "$TMPDIR/loop.txt" || fail "run of the guide's example"
tr -d '\r' <"$TMPDIR/loop.txt" >"$TMPDIR/loop.lf"
rows=$(grep -c '^[0-9-]*, [0-9:]*, [0-9]* ms, .*1 kByte' "$TMPDIR/loop.lf" || true)
[ "$rows" -eq 2 ] || { cat "$TMPDIR/loop.lf" >&2; fail "the guide's example measured $rows points"; }

# Only ten arguments are read: an example with more would silently lose
# its last options.
{ grep '^kavelin -p' "$help"
  sed -n '/^\.SH EXAMPLES/,/^\.SH/p' "$TMPDIR/kavelin.1" | sed 's/\\-/-/g' |
      grep '^kavelin -p'; } | sed 's/"[^"]*"/X/g' |
while read -r line; do
    set -- $line
    [ $(($# - 1)) -le 10 ] || fail "example with more than ten arguments: $line"
done

# The program itself needs no GUI library: loading those took most of the
# first milliseconds, in which a stop signal still ended an unattended run
# without its results. The window is a module that the installed program
# finds and starts.
readelf -d "$prefix/lib/kavelin/kavelin" | grep -q 'NEEDED.*libQt6\(Widgets\|Gui\)' &&
    fail "lib/kavelin/kavelin links the GUI libraries"
QT_QPA_PLATFORM=offscreen "$prefix/bin/kavelin" 2>"$TMPDIR/window.txt" &
window=$!
sleep 2
kill -0 "$window" 2>/dev/null || fail "the window did not start: $(cat "$TMPDIR/window.txt")"
kill "$window"
wait "$window" || true

echo "install test passed"
