#!/usr/bin/env bash
# Entry point for building, running, testing and benchmarking KAVELIN.
#   ./kavelin.sh run     build, then measure on the built-in queue manager and show the results file
#   ./kavelin.sh test    build the sanitizer test tree and run every test through CTest
#   ./kavelin.sh bench   build optimised and run the benchmarks
#   ./kavelin.sh build   only build the optimised tree (build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
jobs=${KAVELIN_JOBS:-$(nproc 2>/dev/null || echo 2)}

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd
  iproute2 iputils-ping nftables vde2 util-linux procps traceroute iputils-tracepath openssl
  cron xvfb xauth fonts-dejavu-core openbox xdotool wmctrl
  qt6-httpserver-dev qt6-websockets-dev libqpid-proton-cpp12-dev libqpid-proton11-dev
  prometheus prometheus-pushgateway rabbitmq-server
  faketime
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "kavelin.sh: missing Debian packages: ${missing[*]}" >&2
    echo "kavelin.sh: run as root once, or: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_release() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF >/dev/null
  cmake --build build -j"$jobs"
}

build_test() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKAVELIN_SANITIZE=ON -DKAVELIN_WERROR=ON \
    -DKAVELIN_BENCH=OFF >/dev/null
  cmake --build build-test -j"$jobs"
}

cmd=${1:-run}
shift || true
case "$cmd" in
  run)
    install_packages
    build_release
    exec scripts/first-measurement.sh build "$@"
    ;;
  test)
    install_packages
    build_test
    cd build-test
    exec ctest --output-on-failure -j"$jobs" "$@"
    ;;
  bench)
    install_packages
    build_release
    exec scripts/run-benchmarks.sh build "$@"
    ;;
  build)
    install_packages
    build_release
    ;;
  *)
    echo "usage: $0 run|test|bench|build" >&2
    exit 2
    ;;
esac
