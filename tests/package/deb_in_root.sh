#!/bin/sh
# deb_in_root.sh DEB FOLDER, in a mount namespace of its own (unshare -m):
# FOLDER gets a copy-on-write root over this machine's root; the package is
# installed there with dpkg -i, used, and purged; then the overlay's upper
# layer must hold nothing of it.
set -eu
deb=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
mount -t tmpfs kavelin-deb-test "$work"
mkdir "$work/upper" "$work/scratch" "$work/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/scratch" "$work/root"
root=$work/root
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
cp "$deb" "$root/tmp/kavelin.deb"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

in_root dpkg -s kavelin >/dev/null 2>&1 && fail "kavelin is installed on this machine already"
in_root dpkg -i /tmp/kavelin.deb >"$work/dpkg-i.log" 2>&1 ||
    { cat "$work/dpkg-i.log" >&2; fail "dpkg -i"; }
in_root dpkg -s kavelin | grep -q '^Status: install ok installed$' || fail "not installed"

# The installed program, with a user's folders of its own.
as_user() {
    in_root HOME=/tmp/home XDG_CONFIG_HOME=/tmp/home/.config XDG_DATA_HOME=/tmp/home/.local/share "$@"
}
mkdir -p "$root/tmp/home"
as_user kavelin --version >"$work/version.txt" || fail "kavelin --version"
head -n 1 "$work/version.txt" | grep -qx "kavelin $(dpkg-deb -f "$deb" Version)" ||
    fail "--version printed $(cat "$work/version.txt")"
grep -q 'Apache-2.0' "$work/version.txt" || fail "--version names no licence"
reg=$root/tmp/profile.reg
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Pkg]\r\n' >"$reg"
printf '"SenderQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"\r\n' >>"$reg"
printf '"RecieverQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"\r\n"MeasureWaitInterval"="0"\r\n' >>"$reg"
as_user kavelin --import-settings /tmp/profile.reg >/dev/null || fail "import"
as_user kavelin -p Pkg -n 3 -f /tmp/r.txt 2>"$work/run.txt" || fail "counted run: $(cat "$work/run.txt")"
tr -d '\r' <"$root/tmp/r.txt" >"$work/r.lf"
grep -q '^MQ Library     : Using built-in queue manager' "$work/r.lf" || fail "library line"
rows=$(grep -c '^[0-9-]*, [0-9:]*, [0-9]* ms' "$work/r.lf" || true)
[ "$rows" -eq 3 ] || { cat "$work/r.lf" >&2; fail "expected 3 result rows, found $rows"; }
# The installed service template, with its man page found as systemd looks for it.
if in_root sh -c 'command -v systemd-analyze' >/dev/null; then
    in_root systemd-analyze verify /usr/lib/systemd/system/kavelin@.service >"$work/verify.txt" 2>&1 ||
        { cat "$work/verify.txt" >&2; fail "systemd-analyze verify"; }
    [ ! -s "$work/verify.txt" ] || { cat "$work/verify.txt" >&2; fail "systemd-analyze said something"; }
fi

in_root dpkg --purge kavelin >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "purge"; }
in_root dpkg -s kavelin >/dev/null 2>&1 && fail "still known to dpkg after the purge"

# What is left in the upper layer: dpkg's records, logs and caches that the
# triggers rebuild, and folders that were copied up. Nothing named after the
# package (but the page man formatted when systemd-analyze read it, which is
# man's own cache), and no folder that the machine's root does not have.
cd "$work/upper"
find . -mindepth 1 | sed 's|^\./||' | sort >"$work/left.txt"
if grep -i kavelin "$work/left.txt" | grep -v '^var/cache/man/cat1/kavelin\.1\.gz$' >&2; then
    fail "left behind after the purge"
fi
while read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        [ -d "/$path" ] || fail "a new folder /$path is left"
        continue
    fi
    case $path in
        var/lib/dpkg/* | var/log/* | var/cache/* | etc/ld.so.cache | \
        usr/share/icons/hicolor/icon-theme.cache | usr/share/applications/mimeinfo.cache) ;;
        *) fail "left behind after the purge: /$path" ;;
    esac
done <"$work/left.txt"
