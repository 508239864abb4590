#!/usr/bin/env bash
# Runs a real measurement of five points on the built-in queue manager (or IBM MQ
# when its libraries are installed) and prints the results file. Everything it
# writes lives in a temporary folder that is removed at the end; the user's own
# settings are never touched.
set -euo pipefail
build=${1:-build}
kavelin="$(cd "$build" && pwd)/bin/kavelin"
[[ -x $kavelin ]] || { echo "first-measurement: $kavelin not found" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelin-first.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

"$kavelin" --version

# The built-in queue manager QM1 with a loop: a put on the remote queue
# KAVELIN.OUT lands on the local queue KAVELIN.BACK, where the get finds it.
mkdir -p "$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs"
printf '%s\r\n' \
  "DEFINE QLOCAL('KAVELIN.BACK') MAXDEPTH(100) REPLACE" \
  "DEFINE QREMOTE('KAVELIN.OUT') RNAME('KAVELIN.BACK') RQMNAME('QM1') REPLACE" \
  > "$XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs/QM1.mqsc"

# One profile for that path: 1 kByte messages, and an echo to the local host
# at every point.
reg="$work/first.reg"
printf '%s\r\n' \
  'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN]' \
  '"Version"="2.2.145"' \
  '"ActiveProfile"="First"' '' \
  '[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN\First]' \
  '"ProfileName"="First"' \
  '"QueueManager"="QM1"' \
  '"Connectiontype"="1"' \
  '"SenderQueue"="KAVELIN.OUT"' \
  '"RecieverQueue"="KAVELIN.BACK"' \
  '"MessageDataSize"="1024"' \
  '"MessageDataDescr"="1 kByte"' \
  '"ShowPingStatistics"="True"' \
  '"PingAddress"="127.0.0.1"' \
  '"PingTimeout"="1"' \
  '"VisibleResultColumns"="1023"' > "$reg"
"$kavelin" --import-settings "$reg" >/dev/null

results="$work/first-results.txt"
"$kavelin" -p First -n 5 -w 200 -f "$results"
tr -d '\r' < "$results"
