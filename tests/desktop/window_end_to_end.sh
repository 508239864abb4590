#!/bin/sh
# The window on a real display, driven from the keyboard as a user would:
#  1. closing during a waiting get ends the program within two seconds;
#  2. a task made on the Scheduling page is started by cron, the page sees it
#     run (End Task becomes usable), End Task ends the run and its results
#     file is written, and Delete removes the task and its crontab lines.
# Runs inside tests/scheduling/cron-namespace.sh (a cron of its own), on
# Xvfb with openbox; xdotool types, wmctrl closes.
#   window_end_to_end.sh KAVELIN GRAB_SCREEN [SCREENSHOT_DIR]
# With SCREENSHOT_DIR the pictures of the guide are saved there.
set -u
kavelin=$1
grab=$2
shots=${3:-}
for tool in Xvfb openbox xdotool wmctrl xwininfo xprop cron; do
    command -v $tool >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool" >&2; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/window-e2e.XXXXXX") || exit 1
data=${XDG_DATA_HOME:?}/Brondel/KAVELIN
tasks=$data/tasks
pids=
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    [ -s "$work/kavelin.log" ] && sed 's/^/kavelin: /' "$work/kavelin.log" >&2
    # The screen as it was, where it outlives the test.
    [ -n "$shots" ] && "$grab" "$shots/failure.png" 2>/dev/null &&
        echo "screen at failure: $shots/failure.png" >&2
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    n=$1
    shift
    while ! "$@" 2>/dev/null; do
        n=$((n - 1))
        [ $n -gt 0 ] || return 1
        sleep 0.1
    done
}
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window "$1")" ]; }
keys() {
    w=$(window "$1")
    [ -n "$w" ] || fail "no window \"$1\" for keys $2"
    xdotool windowactivate --sync "$w" >/dev/null 2>&1
    shift
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
    done
}
type_text() { xdotool type --delay 20 "$1"; }
# The window's inside, saved under the name given.
shot() {
    [ -n "$shots" ] || return 0
    w=$(window "$1")
    [ -n "$w" ] || return 0
    eval "$(xwininfo -id "$w" | sed -n 's/^ *Absolute upper-left X: *\(.*\)/X=\1/p;
        s/^ *Absolute upper-left Y: *\(.*\)/Y=\1/p; s/^ *Width: *\(.*\)/WIDTH=\1/p;
        s/^ *Height: *\(.*\)/HEIGHT=\1/p')"
    sleep 0.3  # the last repaint reaches the screen
    "$grab" "$shots/$2" "$X,$Y,$WIDTH,$HEIGHT" 2>/dev/null
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY
# The tests run offscreen; this one shows its windows.
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
# Qt's X11 plugin hands strndup a buffer that ends without a zero byte
# (inside Qt, a read the length bounds); strict string checks stop it there.
ASAN_OPTIONS=$(printf '%s' "${ASAN_OPTIONS:-}" | sed 's/strict_string_checks=1/strict_string_checks=0/')
export ASAN_OPTIONS
openbox >/dev/null 2>&1 &
pids="$pids $!"
wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || fail "openbox did not start"
cron -f >/dev/null 2>&1 &
pids="$pids $!"

# Profiles: one that gets back what it puts, one whose get waits 6 s.
mkdir -p "$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs"
printf 'DEFINE QLOCAL(KAVELIN.OUT)\nDEFINE QLOCAL(KAVELIN.EMPTY)\n' \
    >"$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs/WAITQM.mqsc"
cat >"$work/profiles.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN]
"ActiveProfile"="Waiting"

[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN\Loop]
"ProfileName"="Loop"
"Connectiontype"="1"
"SenderQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"
"RecieverQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"
"MeasureWaitInterval"="200"

[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN\Waiting]
"ProfileName"="Waiting"
"Connectiontype"="1"
"QueueManager"="WAITQM"
"SenderQueue"="KAVELIN.OUT"
"RecieverQueue"="KAVELIN.EMPTY"
"WaitInterval"="6"
REG
"$kavelin" --import-settings "$work/profiles.reg" >/dev/null || fail "profiles not imported"

start_window() {
    s0=$(date +%s%N)
    "$kavelin" >>"$work/kavelin.log" 2>&1 &
    app=$!
    pids="$pids $app"
    wait_for 300 has_window "Active profile" || {
        timeout 20 gdb -batch -p "$app" -ex 'thread apply all bt' >&2 2>&1
        xdotool search --name . getwindowname %@ >&2 2>&1
        fail "the main window did not show"
    }
    echo "the main window showed after $(( ($(date +%s%N) - s0) / 1000000 )) ms"
}
ended() { ! kill -0 "$app" 2>/dev/null; }

# 1. F5 starts; the connection check's get waits 6 s; the close must not.
start_window
keys "Active profile" F5
sleep 1  # the get is out by now
shot "Active profile" window-checking.png
t0=$(date +%s%N)
wmctrl -c "Active profile"
wait_for 100 ended || fail "the window did not end within 10 s of its close"
t1=$(date +%s%N)
close_ms=$(( (t1 - t0) / 1000000 ))
echo "closing during a waiting get took $close_ms ms"
[ "$close_ms" -lt 2000 ] || fail "closing took $close_ms ms, more than 2 s"

# 2. The Scheduling page, from the keyboard.
start_window
keys "Active profile" alt+o
wait_for 100 has_window "^Options$" || fail "no options dialog"
# A dialog minimised by the window manager comes back, with its owner.
xdotool windowminimize "$(window "^Options$")"
visible() { has_window "^Options$" && has_window "Active profile"; }
wait_for 20 visible || fail "minimising the options dialog left it or its owner off the screen"
keys "^Options$" ctrl+Tab ctrl+Tab
shot "^Options$" options-scheduling.png
# Only the trigger's time is typed below; its day stays the day the task is
# made. Near midnight the minute wanted would be tomorrow's: wait for the day.
left=$(( $(date -d "$(date -d tomorrow +%F) 00:00:00" +%s) - $(date +%s) ))
[ "$left" -gt 120 ] || sleep $((left + 1))
keys "^Options$" alt+a
wait_for 100 has_window "^New Task$" || fail "no New Task dialog"
type_text "Cron E2E"
keys "^New Task$" Tab Home space
shot "^New Task$" new-task.png
keys "^New Task$" alt+o
wait_for 100 has_window "Properties$" || fail "no Task Properties"
# A once trigger for the next minute (the one after, late in this one).
now=$(date +%s)
at=$(( (now / 60 + 1) * 60 ))
[ $((at - now)) -ge 15 ] || at=$((at + 60))
hhmm=$(date -d "@$at" +%H%M)
keys "Properties$" alt+t
type_text "Once"
keys "Properties$" alt+a
type_text "$hhmm"
keys "Properties$" alt+e
shot "Properties$" task-properties.png
keys "Properties$" alt+o
wait_for 100 sh -c '! xdotool search --onlyvisible --name "Properties$" | grep -q .' ||
    fail "Task Properties did not close"
job="$tasks/Cron E2E.job"
[ -f "$job" ] || fail "no task file made"
crontab -l 2>/dev/null | grep -q "$(date -d "@$at" +'^%-M %-H %-d %-m ')" ||
    fail "no crontab line for $(date -d "@$at" +%H:%M): $(crontab -l 2>&1)"

running() { grep -q '^Pid=[1-9]' "$job"; }
wait_for $(( (at - $(date +%s) + 30) * 10 )) running || fail "cron did not start the task"
# A click on the tree's first line (the task), then Right expands it.
o=$(window "^Options$")
xdotool windowactivate --sync "$o" >/dev/null 2>&1
xdotool mousemove --window "$o" 200 84 click 1
keys "^Options$" Home Right
if [ -n "$shots" ]; then
    sleep 1.5  # the page looks at the runs every second
    shot "^Options$" scheduling-running.png
fi
results() { ls "$data"/KAVELIN\ Results\ *.txt >/dev/null 2>&1; }
# End Task is usable once the page has seen the run (it looks every second).
n=0
while ! results; do
    n=$((n + 1))
    [ $n -le 40 ] || fail "End Task did not end the run"
    keys "^Options$" alt+e
    sleep 0.5
done
running && fail "the task still runs after End Task"
grep -q '^ExitCode=0' "$job" || fail "the run did not end with 0: $(grep ExitCode "$job")"
file=$(ls "$data"/KAVELIN\ Results\ *.txt | head -1)
grep -q "Active Profile : Loop" "$file" || fail "the results file names no profile"
grep -qa ' ms, ' "$file" || fail "the results file holds no point"
shot "^Options$" scheduling-ended.png

keys "^Options$" alt+d
wait_for 50 has_window "^KAVELIN$" || fail "Delete asked nothing"
keys "^KAVELIN$" alt+y
wait_for 50 sh -c "! test -e '$job'" || fail "the task was not deleted"
crontab -l 2>/dev/null | grep -q "Cron E2E" && fail "crontab lines left: $(crontab -l)"
keys "^Options$" alt+c
wait_for 50 sh -c '! xdotool search --onlyvisible --name "^Options$" | grep -q .' ||
    fail "the options dialog did not close"
wmctrl -c "Active profile"
wait_for 100 ended || fail "the window did not end"
echo "1 passed, 0 failed"
