#!/bin/sh
# Runs the test suite with the wall clock set by libfaketime, 23:30 today
# unless told otherwise; the clock runs on from there. Tests that build dates
# from the wall clock must pass in the last half hour of a day as well.
#   scripts/ctest-faketime.sh [-t 'YYYY-MM-DD HH:MM:SS'] [ctest arguments...]
# Run it in a test tree (build-test/). Needs the faketime package.
set -eu
at="$(date +%F) 23:30:00"
if [ "${1:-}" = -t ]; then
    at=$2
    shift 2
fi
command -v faketime >/dev/null || { echo "ctest-faketime: install faketime" >&2; exit 1; }
target=$(date -d "$at" +%s) || exit 1
# One offset from the real clock for every process, preloaded directly. The
# faketime wrapper's "start at" clock is shared through a semaphore that every
# clock read takes: a test process killed with SIGKILL while holding it hangs
# every other process of the suite in its next clock read, and the other
# user's processes of the tests cannot open it at all.
offset=$((target - $(date +%s)))
case $offset in -*) FAKETIME=$offset ;; *) FAKETIME=+$offset ;; esac
LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1'${LD_PRELOAD:+:$LD_PRELOAD}
export FAKETIME LD_PRELOAD
unset FAKETIME_SHARED
# Only the wall clock moves. A shifted monotonic clock, and libfaketime's
# rewriting of the deadlines of waits on monotonic condition variables, end
# timed waits far too late or at once (Qt then leaves a network thread behind
# at exit), which no real clock ever does.
FAKETIME_DONT_FAKE_MONOTONIC=${FAKETIME_DONT_FAKE_MONOTONIC:-1}
FAKETIME_FORCE_MONOTONIC_FIX=${FAKETIME_FORCE_MONOTONIC_FIX:-0}
export FAKETIME_DONT_FAKE_MONOTONIC FAKETIME_FORCE_MONOTONIC_FIX
echo "ctest-faketime: the clock starts at $at" >&2
# libfaketime gives each process a semaphore and a shared memory object of its
# own in /dev/shm; a process killed with SIGKILL leaves them behind.
stamp=$(mktemp)
status=0
ctest "$@" || status=$?
for f in /dev/shm/sem.faketime_sem_* /dev/shm/faketime_shm_*; do
    [ -e "$f" ] && [ "$f" -nt "$stamp" ] || continue
    pid=${f##*_}
    [ -d "/proc/$pid" ] || rm -f "$f"
done
rm -f "$stamp"
exit $status
