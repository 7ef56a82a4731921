#!/usr/bin/env bash
# Runs the test suite under the sanitizers: `asan` (clang, AddressSanitizer +
# UndefinedBehaviorSanitizer, the libFuzzer targets too: the core tests, the wizard's Qt tests and
# the corpus replays) and `tsan` (ThreadSanitizer over the core and the CLI, where the thumbnail
# workers meet the run). No argument runs both. The browser suite only looks at pages, and runs
# in the plain build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

run_preset() {
  local preset=$1 build
  build=$top/build-$preset
  (cd "$top" && cmake --preset "$preset" -B "$build" >/dev/null)
  cmake --build "$build" -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 900 -LE browser)
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

for preset in ${1:-asan tsan}; do
  run_preset "$preset"
done
