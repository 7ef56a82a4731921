#!/usr/bin/env bash
# What the album's download costs: writing album.zip of the pictures (stored, through the
# album's temporary-then-rename path) beside `cp` of the same files into a folder, both from the
# page cache onto the same disk. Prints the median of each and their ratio (the goal: at most
# 1.3).
#
#   bash bench/zip.sh [BUILD_DIR] [ROUNDS]     (default build/, 5; builds the zip_bench target)
#
# Uses the pictures of bench/corpus when it is there, else 100 files of 3 MB of random bytes
# (pictures do not compress, and a stored member's bytes are never looked into).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
rounds=${2:-5}
cmake --build "$build" --target zip_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-zip-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/pictures" "$work/out"
if compgen -G "$here/corpus/*.jpg" >/dev/null; then
  cp "$here"/corpus/*.jpg "$work/pictures/"
else
  for i in $(seq -w 1 100); do head -c 3000000 /dev/urandom >"$work/pictures/P$i.jpg"; done
fi
n=$(ls "$work/pictures" | wc -l)
bytes=$(du -sb "$work/pictures" | cut -f1)
cat "$work"/pictures/*.jpg >/dev/null # into the page cache

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
cp_times=()
zip_times=()
for _ in $(seq "$rounds"); do
  # Turns: cp, then the download, each onto an empty place.
  rm -rf "$work/copies" && mkdir "$work/copies" && sync
  start=$(date +%s.%N)
  cp "$work"/pictures/*.jpg "$work/copies/"
  end=$(date +%s.%N)
  cp_times+=("$(echo "$end - $start" | bc -l)")
  rm -rf "$work/copies" && sync
  zip_times+=("$("$build/zip_bench" "$work/pictures" "$work/out" 1)")
  rm -f "$work/out/album.zip" && sync
done
cp_s=$(printf '%s\n' "${cp_times[@]}" | median)
zip_s=$(printf '%s\n' "${zip_times[@]}" | median)
printf '%d pictures, %d MB, median of %d rounds:\n' "$n" $((bytes / 1000000)) "$rounds"
printf '  cp of the pictures          %7.3f s\n' "$cp_s"
printf '  album.zip of the pictures   %7.3f s\n' "$zip_s"
printf '  album.zip / cp              %7.2f   (goal: at most 1.30)\n' "$(echo "$zip_s / $cp_s" | bc -l)"
