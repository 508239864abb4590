#!/bin/bash
# A RabbitMQ node of a test's own, in network namespaces of its own, kept for
# as long as standard input stays open.
#
#   amqp-lab.sh loopback           one namespace with only lo; broker on 127.0.0.1
#   amqp-lab.sh delayed MS         namespaces A and B joined by a vde hub and a
#                                  wirefilter delaying each direction by MS ms;
#                                  broker in B, the client belongs in A
#
# Prints key=value lines (client namespace, broker address, ports, CA file),
# then "ready", or "failed: WHY" and exits. Then reads commands, one a line,
# and answers each with one line:
#   stop   ends every broker process (by pid)     -> stopped
#   start  starts the broker again                -> ready | failed: WHY
#   cut    drops all traffic of the broker's namespace but lo (nftables) -> cut
#   mend   removes that rule                      -> mended
#   consumers Q  counts the consumers of queue Q   -> consumers N
#   ctl ARGS...  runs rabbitmqctl against the node -> ok | failed: WHY
# End of input (the test has ended, in whatever way) ends every process of
# the namespaces by pid and removes the namespaces and the folder.
set -u
mode=${1:?usage: amqp-lab.sh loopback | delayed MS}
delay=${2:-10}
test_pid=$PPID
suffix=$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
# The broker runs as the user rabbitmq, so its folder and every folder above
# it must be traversable: a folder of its own right under /tmp.
D=$(mktemp -d /tmp/kavelin-amqp.XXXXXX) || { echo "failed: no folder"; exit 1; }
chmod 711 "$D"
namespaces=()

say() { printf '%s\n' "$*"; }

rand_port() { echo $((20000 + $(od -An -N2 -tu2 /dev/urandom) % 40000)); }

broker_pids() {
    local p
    for p in $(ip netns pids "$broker_ns" 2>/dev/null); do
        [ "$(stat -c %U "/proc/$p" 2>/dev/null)" = rabbitmq ] && echo "$p"
    done
}

stop_broker() {
    local p i
    for p in $(broker_pids); do kill "$p" 2>/dev/null; done
    for i in $(seq 100); do
        [ -z "$(broker_pids)" ] && return 0
        sleep 0.1
    done
    for p in $(broker_pids); do kill -9 "$p" 2>/dev/null; done
    sleep 0.2
}

teardown() {
    local ns p
    trap - EXIT
    [ -n "${broker_ns:-}" ] && stop_broker
    for ns in "${namespaces[@]}"; do
        for p in $(ip netns pids "$ns" 2>/dev/null); do
            [ "$p" = "$test_pid" ] || [ "$p" = $$ ] || kill -9 "$p" 2>/dev/null
        done
    done
    [ -f "$D/wf.pgid" ] && kill -- -"$(cat "$D/wf.pgid")" 2>/dev/null
    [ -f "$D/sw.pid" ] && kill "$(cat "$D/sw.pid")" 2>/dev/null
    for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
    [ -n "${tapA:-}" ] && ip link del "$tapA" 2>/dev/null
    [ -n "${tapB:-}" ] && ip link del "$tapB" 2>/dev/null
    rm -rf "$D"
}
trap teardown EXIT
trap 'exit 1' TERM INT HUP

fail() {
    say "failed: $*"
    exit 1
}

# --- network -------------------------------------------------------------
if [ "$mode" = loopback ]; then
    broker_ns=kvaL$suffix
    client_ns=$broker_ns
    address=127.0.0.1
    ip netns add "$broker_ns" || fail "ip netns add"
    namespaces+=("$broker_ns")
    ip -n "$broker_ns" link set lo up || fail "lo up"
elif [ "$mode" = delayed ]; then
    client_ns=kvaA$suffix
    broker_ns=kvaB$suffix
    tapA=kvtA$suffix
    tapB=kvtB$suffix
    net=10.203.$(($(od -An -N1 -tu1 /dev/urandom)))
    address=$net.2
    ip tuntap add dev "$tapA" mode tap && ip tuntap add dev "$tapB" mode tap &&
        ip link set "$tapA" up && ip link set "$tapB" up || fail "taps"
    vde_switch --daemon --hub --tap "$tapA" --sock "$D/sw" --pidfile "$D/sw.pid" \
        </dev/null >"$D/sw.log" 2>&1 || fail "vde_switch"
    # wirefilter quits at the end of its input: it reads from sleep, in a
    # process group of its own.
    setsid -f sh -c "echo \$\$ > '$D/wf.pgid'; sleep infinity | wirefilter -v '$D/sw:tap://$tapB' -d $delay" \
        >"$D/wf.log" 2>&1 </dev/null
    for _ in $(seq 50); do
        [ -S "$D/sw/ctl" ] && [ -s "$D/wf.pgid" ] && break
        sleep 0.1
    done
    sleep 1 # both attach to their taps before the taps move
    ip netns add "$client_ns" && namespaces+=("$client_ns") &&
        ip netns add "$broker_ns" && namespaces+=("$broker_ns") || fail "ip netns add"
    ip link set "$tapA" netns "$client_ns" && ip link set "$tapB" netns "$broker_ns" || fail "move taps"
    tapA= tapB=
    ip -n "$client_ns" addr add "$net.1/24" dev "kvtA$suffix" &&
        ip -n "$client_ns" link set "kvtA$suffix" up && ip -n "$client_ns" link set lo up &&
        ip -n "$broker_ns" addr add "$address/24" dev "kvtB$suffix" &&
        ip -n "$broker_ns" link set "kvtB$suffix" up && ip -n "$broker_ns" link set lo up ||
        fail "addresses"
    ip netns exec "$client_ns" ping -n -c 1 -W 3 "$address" >/dev/null 2>&1 || fail "no echo across the link"
else
    fail "unknown mode $mode"
fi

# --- certificates --------------------------------------------------------
san="DNS:localhost"
[ "$address" != 127.0.0.1 ] && san="$san,IP:$address"
{
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=KAVELIN test CA $suffix" \
        -keyout "$D/ca.key" -out "$D/ca.pem" &&
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
            -keyout "$D/server.key" -out "$D/server.csr" &&
        printf 'subjectAltName=%s\n' "$san" >"$D/server.ext" &&
        openssl x509 -req -in "$D/server.csr" -CA "$D/ca.pem" -CAkey "$D/ca.key" \
            -CAcreateserial -days 2 -extfile "$D/server.ext" -out "$D/server.pem"
} >"$D/openssl.log" 2>&1 || fail "openssl: $(tail -1 "$D/openssl.log")"

# --- broker --------------------------------------------------------------
port=$(rand_port)
tls_port=$((port + 1))
dist_port=$((port + 2))
node=kv$suffix@localhost
mkdir -p "$D/mnesia" "$D/log" "$D/home"
echo '[rabbitmq_amqp1_0].' >"$D/enabled_plugins"
cat >"$D/rabbitmq.conf" <<CONF
listeners.tcp.default = $address:$port
listeners.ssl.default = $address:$tls_port
ssl_options.cacertfile = $D/ca.pem
ssl_options.certfile = $D/server.pem
ssl_options.keyfile = $D/server.key
ssl_options.verify = verify_none
ssl_options.fail_if_no_peer_cert = false
loopback_users = none
max_message_size = 2000000
CONF
chown -R rabbitmq:rabbitmq "$D/mnesia" "$D/log" "$D/home" "$D/enabled_plugins" \
    "$D/rabbitmq.conf" "$D/server.key" "$D/server.pem" "$D/ca.pem"

# as_broker CMD...: runs CMD as the broker's user in its namespace and environment.
as_broker() {
    ip netns exec "$broker_ns" setpriv --reuid rabbitmq --regid rabbitmq --init-groups \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$D/home" LANG=C.UTF-8 \
        RABBITMQ_MNESIA_BASE="$D/mnesia" RABBITMQ_LOG_BASE="$D/log" \
        RABBITMQ_ENABLED_PLUGINS_FILE="$D/enabled_plugins" RABBITMQ_CONFIG_FILE="$D/rabbitmq" \
        RABBITMQ_NODENAME="$node" "$@"
}

# rabbitmqctl ARGS...: against the node (the tool must not take the node's ports).
rabbitmqctl() {
    (cd "$D/home" && as_broker /usr/lib/rabbitmq/bin/rabbitmqctl -n "$node" "$@")
}

starts=0
start_broker() {
    local log
    starts=$((starts + 1))
    log=$D/broker-$starts.log
    (cd "$D/home" && as_broker env RABBITMQ_NODE_PORT="$port" RABBITMQ_DIST_PORT="$dist_port" \
        /usr/lib/rabbitmq/bin/rabbitmq-server) >"$log" 2>&1 </dev/null &
    local i
    for i in $(seq 600); do
        grep -q "Starting broker.*completed" "$log" 2>/dev/null && return 0
        # A broker that has ended by itself will not start any more.
        [ "$i" -lt 50 ] || [ -n "$(broker_pids)" ] || break
        sleep 0.1
    done
    echo "broker did not start: $(grep -v '^ *$' "$log" | tail -1)"
    return 1
}

say "client_ns=$client_ns"
say "broker_ns=$broker_ns"
say "address=$address"
say "port=$port"
say "tls_port=$tls_port"
say "ca=$D/ca.pem"
why=$(start_broker) || fail "$why"
say ready

while read -r command args; do
    case "$command" in
        stop) stop_broker; say stopped ;;
        start) if why=$(start_broker); then say ready; else say "failed: $why"; fi ;;
        cut)
            ip netns exec "$broker_ns" nft -f - <<NFT && say cut || say "failed: nft"
table inet kvcut {
    chain in { type filter hook input priority 0; policy accept; iifname != "lo" drop; }
    chain out { type filter hook output priority 0; policy accept; oifname != "lo" drop; }
}
NFT
            ;;
        mend) ip netns exec "$broker_ns" nft delete table inet kvcut && say mended || say "failed: nft" ;;
        consumers)
            if out=$(rabbitmqctl -q list_consumers --no-table-headers queue_name 2>&1); then
                say "consumers $(printf '%s\n' "$out" | grep -cx -- "$args")"
            else
                say "failed: $(echo "$out" | tail -1)"
            fi
            ;;
        ctl)
            # shellcheck disable=SC2086 # the arguments are words of the command line
            if out=$(rabbitmqctl $args 2>&1); then say ok; else say "failed: $(echo "$out" | tail -1)"; fi
            ;;
        *) say "failed: unknown command $command" ;;
    esac
done
