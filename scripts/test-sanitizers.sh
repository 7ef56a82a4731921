#!/usr/bin/env bash
# Runs the test suite under the sanitizers: `asan` (clang, AddressSanitizer +
# UndefinedBehaviorSanitizer, the libFuzzer targets too: the core tests, the wizard's Qt tests and
# the corpus replays) and `tsan` (ThreadSanitizer over the tests labelled "threads": those that
# start thumbnail workers or the CLI, where the workers meet the run). No argument runs both. The
# browser suites only look at pages, and the Xvfb tests at a real display: both run in the plain
# build only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

run_preset() {
  local preset=$1 build select
  build=$top/build-$preset
  # The check-equals-run table is also run with AVIF copies in the plain build; its cases there
  # take the encoder's time again and again and reach no code of ours the other styles miss.
  select=(-LE 'browser|xvfb' -E '/ModernAvif')
  if [ "$preset" = tsan ]; then
    select=(-L threads -E '/ModernAvif')
  fi
  (cd "$top" && cmake --preset "$preset" -B "$build" >/dev/null)
  cmake --build "$build" -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 900 "${select[@]}")
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan-suppressions.txt}

for preset in ${1:-asan tsan}; do
  run_preset "$preset"
done
