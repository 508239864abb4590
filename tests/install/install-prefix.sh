# Sourced by the install tests: `fail`, and the build tree installed into the
# fresh prefix $prefix.
build=${KAVELIN_BUILD_DIR:?}
prefix=$TMPDIR/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$TMPDIR/install.log" 2>&1 ||
    { cat "$TMPDIR/install.log" >&2; fail "cmake --install"; }
