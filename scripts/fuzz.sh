#!/usr/bin/env bash
# Runs each libFuzzer target of the asan build for a bounded time (seconds per target, default
# 60) on a scratch corpus grown from fuzz/corpus and fuzz/regressions. A crash, a sanitizer
# report, a leak or an input slower than 10 s fails it; the input is kept in
# <build>/fuzz-artifacts: fix the fault, then add the input to fuzz/regressions/<target>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OMBREL_ASAN_BUILD_DIR:-$top/build-asan}
seconds=${1:-60}
artifacts="$build/fuzz-artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0}

declare -A max_len=([picture]=8192 [registry]=4096 [still]=16384 [clip]=32768)

# The stills and clips start from small seeds made here from generated frames (no binary seeds
# live in the repository).
sh "$top/fuzz/make_media_seeds.sh" "$work/still" "$work/clip"

status=0
for target in picture registry still clip; do
  corpora=("$work/$target")
  [ -d "$top/fuzz/corpus/$target" ] && corpora+=("$top/fuzz/corpus/$target")
  [ -d "$top/fuzz/regressions/$target" ] && corpora+=("$top/fuzz/regressions/$target")
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -max_len="${max_len[$target]}" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "${corpora[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[^ ]*' "$log" | tail -1)
    echo "fuzz $target: $runs runs in ${seconds} s, $cov, no findings"
  else
    status=1
    echo "fuzz $target: FAILED, input kept in $artifacts" >&2
    tail -60 "$log" >&2
  fi
done
exit $status
