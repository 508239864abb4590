#!/bin/bash
# Ping in network namespaces made here and always removed: a veth pair from A to B, where B
# drops some echo requests, plus an isolated namespace C. Only these namespaces' addresses
# are reached.
#   A 10.203.7.1 -- B .2 drops every echo request
#                     .3 answers
#                     .4 answers requests that arrive with TTL 77 only
#                     .5 answers requests that arrive with TTL 128 only
set -u
probe=$1
suffix=$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
A=kvpingA$suffix
B=kvpingB$suffix
C=kvpingC$suffix
noise=

cleanup() {
    [ -n "$noise" ] && kill "$noise" 2>/dev/null && wait "$noise" 2>/dev/null
    for ns in "$A" "$B" "$C"; do
        ip netns del "$ns" 2>/dev/null
    done
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run NS [PREFIX...] -- PROBE-ARGS: prints "milliseconds<TAB>text" of one call.
run() {
    local ns=$1
    shift
    local prefix=()
    while [ "$1" != "--" ]; do
        prefix+=("$1")
        shift
    done
    shift
    ip netns exec "$ns" "${prefix[@]}" "$probe" "$@"
}

# expect NAME PATTERN LINE: the text (after the tab) must match the extended regex PATTERN.
expect() {
    local text=${3#*$'\t'}
    if [[ "$text" =~ $2 ]]; then
        echo "ok: $1"
    else
        fail "$1: got '$text', wanted /$2/"
    fi
}

# elapsed_between NAME LINE MIN MAX: the call took MIN <= ms < MAX.
elapsed_between() {
    local ms=${2%%$'\t'*}
    ms=${ms%.*}
    if [ "$ms" -ge "$3" ] && [ "$ms" -lt "$4" ]; then
        echo "ok: $1 took ${ms} ms"
    else
        fail "$1: took ${ms} ms, wanted [$3, $4)"
    fi
}

set -e
ip netns add "$A"
ip netns add "$B"
ip netns add "$C"
ip link add "vA$suffix" netns "$A" type veth peer name "vB$suffix" netns "$B"
ip -n "$A" addr add 10.203.7.1/24 dev "vA$suffix"
for last in 2 3 4 5; do
    ip -n "$B" addr add "10.203.7.$last/24" dev "vB$suffix"
done
for ns in "$A" "$B" "$C"; do
    ip -n "$ns" link set lo up
done
ip -n "$A" link set "vA$suffix" up
ip -n "$B" link set "vB$suffix" up
# Distinct default TTLs show that the figure reported is the replying stack's own.
ip netns exec "$B" sysctl -q -w net.ipv4.ip_default_ttl=99
ip netns exec "$A" sysctl -q -w net.ipv4.ip_default_ttl=111
ip netns exec "$B" nft -f - <<'NFT'
table ip kvping {
    chain input {
        type filter hook input priority 0; policy accept;
        ip daddr 10.203.7.2 icmp type echo-request drop
        ip daddr 10.203.7.4 ip ttl != 77 icmp type echo-request drop
        ip daddr 10.203.7.5 ip ttl != 128 icmp type echo-request drop
    }
}
NFT
set +e

addr='10\.203\.7'
num='[0-9]+'
# The last of the echo figures: 1 when the round trip ends at the kernel's receive stamp. Under
# faketime the probe's wall clock is not the kernel's, and the stamp is passed over as after a
# step of the clock.
stamped=1
case "${FAKETIME:+set}:${LD_PRELOAD:-}" in set:*faketime*) stamped=0 ;; esac

# --- raw socket ---
expect "raw reply, readable" "^Reply from $addr\.3: 64 bytes, time: $num ms, TTL: 99 ms\$" \
    "$(run "$A" -- 10.203.7.3 64 128 2 1)"
expect "raw reply, separated" "^$addr\.3,, 1000, $num, 99\$" "$(run "$A" -- 10.203.7.3 1000 128 2 0)"

# The request leaves with the TTL asked for; outside 1..255 it is 128.
ttl_cases=(".4 77 reply" ".4 78 timeout" ".5 128 reply" ".5 0 reply" ".5 -1 reply"
           ".5 300 reply" ".5 255 timeout" ".5 1 timeout")
# check_ttl_cases LABEL [PREFIX...] -- [PROBE-OPTIONS...]
check_ttl_cases() {
    local label=$1
    shift
    local c host ttl want line
    for c in "${ttl_cases[@]}"; do
        read -r host ttl want <<<"$c"
        line=$(run "$A" "$@" "10.203.7$host" 64 "$ttl" 1 0)
        if [ "$want" = reply ]; then
            expect "$label request TTL $ttl to $host" "^$addr\\$host,, 64, $num, 99\$" "$line"
        else
            expect "$label request TTL $ttl to $host" '^Request timed out\.$' "$line"
        fi
    done
}
check_ttl_cases raw --
# check_ttl_changes LABEL [PREFIX...] -- [PROBE-OPTIONS...]: one process, one kept socket,
# a new TTL for each call.
check_ttl_changes() {
    local label=$1
    shift
    local lines
    lines=$(run "$A" "$@" --count 4 10.203.7.4 64 77,78,128,77 1 0 | cut -f2 | tr '\n' '|')
    expect "$label TTL changes between calls" \
        "^$addr\.4,, 64, $num, 99\|Request timed out\.\|Request timed out\.\|$addr\.4,, 64, $num, 99\|\$" \
        "x	$lines"
}
check_ttl_changes raw --
# The figures as numbers, ending at the kernel's receive stamp.
expect "raw echo figures" "^1 $addr\.3 64 $num $num 99 $stamped\$" \
    "$(run "$A" -- --echo 10.203.7.3 64 128 2 0)"
expect "raw echo, unanswered" '^0 Request timed out\.$' "$(run "$A" -- --echo 10.203.7.2 64 128 1 0)"

# Unanswered: the full time-out runs out even while another program's replies keep arriving
# on the raw socket.
ip netns exec "$A" ping -q -n -i 0.05 10.203.7.3 >/dev/null 2>&1 &
noise=$!
line=$(run "$A" -- 10.203.7.2 64 128 2 1)
expect "unanswered, with foreign replies arriving" '^Request timed out\.$' "$line"
elapsed_between "unanswered time-out 2" "$line" 2000 3000
kill "$noise" && wait "$noise" 2>/dev/null
noise=
line=$(run "$A" -- 10.203.7.2 64 128 0 1)
expect "unanswered, time-out 0" '^Request timed out\.$' "$line"
elapsed_between "time-out 0" "$line" 0 250

# --- names: A has no route out, so a lookup fails without leaving the machine ---
expect "unresolvable name" '^Unable to resolve nosuchhost\.invalid\\n$' \
    "$(run "$A" -- nosuchhost.invalid 64 128 1 1)"
long=$(printf 'k%.0s' $(seq 292)).invalid
line=$(run "$A" -- "$long" 64 128 1 1)
text=${line#*$'\t'}
wanted="Unable to resolve $long"
wanted=${wanted:0:255}
if [ "$text" = "$wanted" ]; then
    echo "ok: a ${#long}-character name is cut to 255 characters"
else
    fail "long name: got ${#text} characters '$text'"
fi

# --- datagram socket: CAP_NET_RAW dropped, ping_group_range opened in A only ---
nocap=(setpriv --inh-caps=-net_raw --bounding-set=-net_raw)
ip netns exec "$A" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
for c in "10 32" "32 32" "33 33" "100 100" "51200 51200" "70000 51200"; do
    read -r size bytes <<<"$c"
    expect "datagram loopback size $size, readable" \
        "^Reply from 127\.0\.0\.1: $bytes bytes, time: $num ms, TTL: 111 ms\$" \
        "$(run "$A" "${nocap[@]}" -- --no-raw 127.0.0.1 "$size" 128 2 1)"
    expect "datagram loopback size $size, separated" "^127\.0\.0\.1,, $bytes, $num, 111\$" \
        "$(run "$A" "${nocap[@]}" -- --no-raw 127.0.0.1 "$size" 128 2 0)"
done
check_ttl_cases datagram "${nocap[@]}" -- --no-raw
check_ttl_changes datagram "${nocap[@]}" -- --no-raw
expect "datagram echo figures" "^1 127\.0\.0\.1 100 $num $num 111 $stamped\$" \
    "$(run "$A" "${nocap[@]}" -- --no-raw --echo 127.0.0.1 100 128 2 0)"
line=$(run "$A" "${nocap[@]}" -- --no-raw 10.203.7.2 64 128 1 1)
expect "datagram, unanswered" '^Request timed out\.$' "$line"
elapsed_between "datagram time-out 1" "$line" 1000 2000

# Neither socket: C keeps the closed default range.
expect "no socket at all" '^WSASocket\(\) failed: 13\\n$' \
    "$(run "$C" "${nocap[@]}" -- --no-raw 127.0.0.1 64 128 1 1)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
