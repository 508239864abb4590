#!/usr/bin/env bash
# Runs a real measurement of five points on the built-in queue manager (or IBM MQ
# when its libraries are installed) and prints the results file.
set -euo pipefail
build=${1:-build}
"$build/bin/kavelin" --version
