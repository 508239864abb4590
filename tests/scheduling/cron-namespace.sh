#!/bin/sh
# Runs a command in private mount and process namespaces where cron sees
# nothing of the machine's: an empty crontab spool, no system crontab, its
# own /run (pid file, reboot marker). A cron daemon started there (the
# tests start their own) reads only that spool, and the user's crontab and
# any cron of the machine stay untouched. Everything started inside ends
# with the command.
#   cron-namespace.sh [--hide-cron] command args...
# --hide-cron also hides the cron program, as on a system without cron.
# Needs root; exits 77 (skipped) without it.
set -u
if [ "${KAVELIN_CRON_NAMESPACE:-}" != inside ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "cron-namespace: needs root for private mounts; skipped" >&2
        exit 77
    fi
    KAVELIN_CRON_NAMESPACE=inside exec unshare --mount --pid --fork --mount-proc \
        --propagation private "$0" "$@"
fi
hide=no
if [ "${1:-}" = --hide-cron ]; then
    hide=yes
    shift
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cron-ns.XXXXXX") || exit 1
spool=/var/spool/cron/crontabs
mount -t tmpfs -o mode=0755 tmpfs /run || exit 1
# As on the machine: the crontab lock of each user lives there.
mkdir -m 1777 /run/lock || exit 1
mkdir -p "$spool" && mount -t tmpfs -o mode=1730 tmpfs "$spool" || exit 1
chgrp crontab "$spool" 2>/dev/null || true
: > "$work/crontab"
mount --bind "$work/crontab" /etc/crontab || exit 1
mount -t tmpfs tmpfs /etc/cron.d || exit 1
# Jobs get the sanitizer settings of the tests through pam_env, and their
# clock: the time zone, and faketime's when the tests run under it.
if [ -e /etc/environment ]; then
    env | grep -E '^((ASAN|UBSAN|LSAN)_OPTIONS|FAKETIME[A-Z_]*|LD_PRELOAD|TZ)=' > "$work/environment"
    mount --bind "$work/environment" /etc/environment || exit 1
fi
if [ $hide = yes ]; then
    mount -t tmpfs tmpfs /usr/sbin || exit 1
fi
# KAVELIN_CRON_NAMESPACE=inside stays set: tools that write tasks check it.
"$@"
rc=$?
rm -rf "$work"
exit $rc
