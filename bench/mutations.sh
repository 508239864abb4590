#!/usr/bin/env bash
# Shows that the benchmarks fail for the right reasons: each mutation below
# is applied to the MQ worker, the benchmarks that must catch it are built
# (in their own build tree, optimised) and run, and each of them must exit
# non-zero. The worker's source is restored afterwards, also on failure or
# Ctrl-C.
#
#   bench/mutations.sh [BUILD_DIR]     (default: build-mutation)
#
# Mutations:
#   put     every put answers 2085: a program that measures nothing
#           (bench_engine_points, bench_engine_process)
#   after   20 us of work after the end tick, outside the timed section
#           (bench_engine_points, bench_engine_process)
#   inside  1 us of work between the put and the get, inside the timed
#           section (bench_engine_overhead)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-mutation}
source=engine/MQWorker.cpp

backup=$(mktemp)
cp "$source" "$backup"
restore() {
  cp "$backup" "$source"
  rm -f "$backup"
}
trap restore EXIT

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF "${launcher[@]}" > /dev/null

# mutate ANCHOR REPLACEMENT: the anchor must occur exactly once in the
# pristine source, so that a changed worker stops this script instead of
# leaving a mutation unapplied.
mutate() {
  python3 - "$source" "$1" "$2" << 'EOF'
import sys
path, anchor, replacement = sys.argv[1:]
text = open(path).read()
if text.count(anchor) != 1:
    sys.exit(f"mutations.sh: the anchor occurs {text.count(anchor)} times in {path}: {anchor!r}")
open(path, "w").write(text.replace(anchor, replacement))
EOF
}

spin() {  # C++ that keeps the thread busy for $1 microseconds
  echo "{ const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds($1); while (std::chrono::steady_clock::now() < until) {} }"
}

status=0
# check NAME ANCHOR REPLACEMENT BENCHMARK...
check() {
  local name=$1 anchor=$2 replacement=$3
  shift 3
  cp "$backup" "$source"
  mutate "$anchor" "$replacement"
  echo "== mutation '$name': building $*"
  cmake --build "$build" -j"${KAVELIN_JOBS:-4}" --target "$@" kavelin_app > "$build/mutation-$name.log" 2>&1 || {
    echo "mutations.sh: the build with mutation '$name' failed, see $build/mutation-$name.log" >&2
    exit 1
  }
  for bench in "$@"; do
    if "$build/bench/$bench" > "$build/mutation-$name-$bench.txt" 2>&1; then
      echo "   $bench: exit 0 -- NOT CAUGHT"
      sed 's/^/     /' "$build/mutation-$name-$bench.txt"
      status=1
    else
      echo "   $bench: exit $? -- caught"
      sed 's/^/     /' "$build/mutation-$name-$bench.txt" | head -12
    fi
  done
}

check put "    const int32_t put = mq.PutMsg(data);" \
  "    mq.PutMsg(data); const int32_t put = 2085;" \
  bench_engine_points bench_engine_process
check after "        ticks_.Stamp(endTick, endNs);" \
  "        ticks_.Stamp(endTick, endNs); $(spin 20)" \
  bench_engine_points bench_engine_process
check inside "        get = mq.GetMsg(data);" \
  "        $(spin 1) get = mq.GetMsg(data);" \
  bench_engine_overhead

restore
trap - EXIT
echo "== $source restored; rebuilding $build without mutation"
cmake --build "$build" -j"${KAVELIN_JOBS:-4}" > /dev/null
exit $status
