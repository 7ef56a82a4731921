#!/usr/bin/env bash
# Measures time and peak memory of ombrel-album on each picture make_hostile writes, one
# picture a run, one thumbnail job. Needs /usr/bin/time (package time).
#   fuzz/measure_bounds.sh [path/to/ombrel-album] [path/to/make_hostile]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
album=${1:-$top/build/ombrel-album}
make_hostile=${2:-$top/build-asan/fuzz/make_hostile}
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-bounds-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pictures"
"$make_hostile" "$work/pictures"

printf '| picture | bytes | outcome | time | peak RSS |\n|---|---|---|---|---|\n'
for picture in "$work"/pictures/*.jpg; do
  name=$(basename "$picture" .jpg)
  folder="$work/run/$name"
  mkdir -p "$folder"
  cp "$picture" "$folder/x.jpg"
  /usr/bin/time -f '%e %M' -o "$work/time" "$album" --quiet --jobs 1 "$folder" \
    >/dev/null 2>"$work/stderr" || true
  read -r seconds kilobytes < <(tail -n 1 "$work/time") # after "Command exited with ..."
  outcome=$({ grep -v '^Command exited' "$work/stderr" || true; } | tail -n 1)
  [ -n "$outcome" ] || outcome="thumbnail"
  [ -f "$folder/images/x-small.jpg" ] || [ "$outcome" != thumbnail ] || outcome="no thumbnail?"
  printf '| %s | %s | %s | %s s | %s MB |\n' "$name" "$(stat -c %s "$picture")" "$outcome" \
    "$seconds" "$((kilobytes / 1024))"
done
