#!/usr/bin/env bash
# Entry point for building, running, testing and benchmarking KAVELIN.
#   ./kavelin.sh run     build, then measure on the built-in queue manager and show the results file
#   ./kavelin.sh package build the Debian package kavelin_<version>_amd64.deb (in build-package/)
#   ./kavelin.sh test    build the sanitizer test tree and run every test through CTest
#   ./kavelin.sh bench   build optimised and run the benchmarks
#   ./kavelin.sh build   only build the optimised tree (build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
jobs=${KAVELIN_JOBS:-$(nproc 2>/dev/null || echo 2)}

# What each command needs, one Debian package a line. run and package install
# only what building and running need: the test servers (RabbitMQ, Prometheus
# and the rest) would start on all interfaces on a systemd host.
build_packages=(
  build-essential
  cmake
  pkg-config
  qt6-base-dev
  qt6-base-dev-tools
  libgl-dev
  libsqlite3-dev
  libqpid-proton-cpp12-dev
  libqpid-proton11-dev
)
# dpkg-buildflags and dpkg-shlibdeps; CPack finds the binaries with file.
package_packages=(
  dpkg-dev
  file
)
test_packages=(
  libgtest-dev
  libgmock-dev
  sqlite3
  python3
  python3-aiosmtpd
  iproute2
  iputils-ping
  nftables
  vde2
  util-linux
  procps
  traceroute
  iputils-tracepath
  openssl
  libcap2-bin
  cron
  xvfb
  xauth
  fonts-dejavu-core
  openbox
  xdotool
  wmctrl
  x11-utils
  prometheus
  prometheus-pushgateway
  prometheus-alertmanager
  rabbitmq-server
  faketime
  lintian
  mandoc
  desktop-file-utils
  bash-completion
)
bench_packages=(
  libbenchmark-dev
)

# install_packages LIST...: the packages of the named lists (build, test, ...).
install_packages() {
  local packages=() missing=() list
  for list in "$@"; do
    local -n names="${list}_packages"
    packages+=("${names[@]}")
  done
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

# build_release ON|OFF: with or without the benchmarks.
build_release() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH="$1" >/dev/null
  cmake --build build -j"$jobs"
}

# The Debian package, in its own tree ($KAVELIN_PACKAGE_DIR, build-package/ by
# default), with the flags a Debian build uses (hardening included) and dates
# from the last commit, so that the same commit gives the same package.
build_package() {
  local dir=${KAVELIN_PACKAGE_DIR:-build-package} launcher=()
  export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
    export SOURCE_DATE_EPOCH
  fi
  local cppflags cflags cxxflags ldflags
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=OFF \
    -DKAVELIN_DEBIAN_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && cpack -G DEB >/dev/null)
  ls "$dir"/kavelin_*.deb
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
    install_packages build
    build_release OFF
    exec scripts/first-measurement.sh build "$@"
    ;;
  package)
    install_packages build package
    build_package
    ;;
  test)
    install_packages build package test
    build_test
    cd build-test
    exec ctest --output-on-failure -j"$jobs" "$@"
    ;;
  bench)
    install_packages build test bench
    build_release ON
    exec scripts/run-benchmarks.sh build "$@"
    ;;
  build)
    install_packages build
    build_release OFF
    ;;
  *)
    echo "usage: $0 run|package|test|bench|build" >&2
    exit 2
    ;;
esac
