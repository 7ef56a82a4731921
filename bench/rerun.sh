#!/usr/bin/env bash
# What an unchanged re-run of a modern album with display copies costs beside its first run, on
# 40 camera-size photos (4000 x 3000, --style modern --display-size 1600), and how many file
# calls the re-run makes. With a second program (an earlier build), both are timed in the same
# rounds, turn about, so their figures compare.
#
#   bash bench/rerun.sh [OMBREL_ALBUM [EARLIER_OMBREL_ALBUM]]
#       (default: the Release build this script makes in build-bench/)
#   BENCH_ROUNDS=N (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_install libjpeg-turbo-progs imagemagick strace bc time
if [[ $# -ge 1 ]]; then
  exe=$1
else
  bash "$top/scripts/install-deps.sh" run
  bench_build_album
fi
programs=("$exe")
[[ $# -ge 2 ]] && programs+=("$2")
rounds=${BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

# Four noisy gradients, as many bits a pixel as camera files, each copied ten times.
mkdir -p "$work/photos"
for s in 1 2 3 4; do
  convert -size 4000x3000 -seed "$s" gradient:"hsl($((s * 60)),80%,60%)"-"hsl($((s * 60 + 90)),60%,30%)" \
    -attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 90 "$work/seed$s.jpg"
done
for i in $(seq -w 1 40); do cp "$work/seed$(((10#$i % 4) + 1)).jpg" "$work/photos/P$i.jpg"; done

seconds() { # wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
options=(--quiet --style modern --display-size 1600 --title Bench)

declare -A firsts reruns
for ((r = 1; r <= rounds; ++r)); do
  for ((p = 0; p < ${#programs[@]}; ++p)); do
    album=$work/album-$r-$p
    export XDG_CACHE_HOME=$work/cache-$r-$p
    firsts[$p]+="$(seconds "${programs[p]}" "${options[@]}" --album "$album" "$work/photos") "
    reruns[$p]+="$(seconds "${programs[p]}" "${options[@]}" --album "$album" "$work/photos") "
  done
done

echo "40 photos of 4000 x 3000, --style modern --display-size 1600, $rounds rounds (medians),"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg):"
for ((p = 0; p < ${#programs[@]}; ++p)); do
  first=$(tr ' ' '\n' <<<"${firsts[$p]}" | grep . | median)
  again=$(tr ' ' '\n' <<<"${reruns[$p]}" | grep . | median)
  # The file calls of one more unchanged re-run.
  export XDG_CACHE_HOME=$work/cache-1-$p
  strace -f -c -o "$work/calls" "${programs[p]}" "${options[@]}" --album "$work/album-1-$p" \
    "$work/photos" >/dev/null
  stats=$(awk '$NF ~ /^(stat|lstat|fstat|newfstatat|statx)$/ {n += $4} END {print n + 0}' "$work/calls")
  reads=$(awk '$NF ~ /^(read|pread64)$/ {n += $4} END {print n + 0}' "$work/calls")
  printf '%s\n  first run %.3f s, unchanged re-run %.4f s: ratio %.4f (goal <= 0.03); re-run: %d stats, %d reads\n' \
    "${programs[p]}" "$first" "$again" "$(echo "$again / $first" | bc -l)" "$stats" "$reads"
done
