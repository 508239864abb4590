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

# One profile on the default queue manager: the message goes out on the default
# local queue and is read back from it.
reg="$work/first.reg"
printf '%s\r\n' \
  'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN]' \
  '"Version"="2.2.145"' \
  '"ActiveProfile"="First"' '' \
  '[HKEY_CURRENT_USER\SOFTWARE\Brondel\KAVELIN\First]' \
  '"ProfileName"="First"' \
  '"QueueManager"=""' \
  '"SenderQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"' \
  '"RecieverQueue"="SYSTEM.DEFAULT.LOCAL.QUEUE"' \
  '"MessageDataSize"="100"' \
  '"MessageDataDescr"="Generated"' \
  '"VisibleResultColumns"="1023"' > "$reg"
"$kavelin" --import-settings "$reg" >/dev/null

results="$work/first-results.txt"
"$kavelin" -p First -n 5 -w 200 -f "$results"
tr -d '\r' < "$results"
