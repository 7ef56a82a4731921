#!/usr/bin/env bash
# Installs what is missing, checks the format of every C++ file, builds,
# and runs the whole test suite: every test in the dev build
# (warnings as errors), the Debian packages built, installed, run and purged (as root only), the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer, the core and the CLI under
# ThreadSanitizer, and a bounded fuzzing run (OMBREL_FUZZ_SECONDS per target, default 60; 0
# skips it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
# The suite builds the code four times (plain, package, two sanitizers): ccache keeps each object
# between runs, whichever folder the tree is cloned into.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=true
fi
"$top/scripts/check-format.sh"
"$top/scripts/build.sh" dev
build=${OMBREL_BUILD_DIR:-$top/build}
(cd "$build" && ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600)
"$top/scripts/test-package.sh"
"$top/scripts/test-sanitizers.sh"
fuzz_seconds=${OMBREL_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  "$top/scripts/fuzz.sh" "$fuzz_seconds"
fi
