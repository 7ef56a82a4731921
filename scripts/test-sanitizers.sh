#!/usr/bin/env bash
# Builds the asan preset (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the libFuzzer
# targets too) and runs the test suite in it: the core tests, the wizard's Qt tests and the
# corpus replays. The browser suite only looks at pages, and runs in the plain build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OMBREL_ASAN_BUILD_DIR:-$top/build-asan}
"$top/scripts/install-deps.sh"
(cd "$top" && cmake --preset asan -B "$build" "$@" >/dev/null)
cmake --build "$build" -j"$(nproc)"
cd "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --output-on-failure -j"$(nproc)" --timeout 900 -LE browser
