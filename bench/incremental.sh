#!/usr/bin/env bash
# What a re-run costs beside a full run, on the same pictures in the same run of this script:
#   1. re-run of an unchanged folder / its first run          (the corpus, or 100 sample pictures)
#   2. re-run after adding five pictures to 1,000 / full run   (copies of the sample pictures)
# Each run is timed as users run it (default --jobs); the record lives in a cache folder of
# this script's own, so the user's cache is never touched.
#
#   [BENCH_SEEDS=DIR] bash bench/incremental.sh [BUILD_DIR]   (default: build; needs ombrel-album and
#                                              make_sample_pictures built there)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
exe=$build/ombrel-album
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache

seconds() { # runs the album once, prints the wall time
  local start end
  start=$(date +%s.%N)
  "$exe" --quiet --title Bench "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
ratio() { echo "scale=4; $1 / $2" | bc -l; }

# BENCH_SEEDS names a folder of pictures to copy instead of the small sample pictures.
seed_folder=${BENCH_SEEDS:-$work/seed}
if [[ -z ${BENCH_SEEDS:-} ]]; then
  mkdir -p "$seed_folder"
  "$build/make_sample_pictures" "$seed_folder" >/dev/null
fi
mapfile -t seeds < <(find "$seed_folder" -name '*.jpg' | sort)

fill() { # fill FOLDER FIRST COUNT: copies of the seeds, each its own file
  mkdir -p "$1"
  for ((i = $2; i < $2 + $3; ++i)); do
    cp "${seeds[i % ${#seeds[@]}]}" "$(printf '%s/p%05d.jpg' "$1" "$i")"
  done
}

if [[ -d $here/corpus ]] && compgen -G "$here/corpus/*.jpg" >/dev/null; then
  corpus=$here/corpus
  what="bench/corpus"
else
  corpus=$work/corpus
  fill "$corpus" 0 100
  what="100 copies of the seed pictures"
fi
first=$(seconds --album "$work/album1" "$corpus")
again=$(seconds --album "$work/album1" "$corpus")
echo "unchanged re-run / first run ($what): $again / $first s = $(ratio "$again" "$first") (goal <= 0.03)"

fill "$work/thousand" 0 1000
seconds --album "$work/thousand" "$work/thousand" >/dev/null
fill "$work/thousand" 1000 5
rerun=$(seconds --album "$work/thousand" "$work/thousand")
fill "$work/fresh" 0 1005
full=$(seconds --full --album "$work/fresh" "$work/fresh")
echo "five added to 1,000: re-run / full run: $rerun / $full s = $(ratio "$rerun" "$full") (goal <= 0.05)"
