#!/usr/bin/env bash
# What the album's download costs: writing album.zip of the pictures (stored: read, checksummed
# and written a piece at a time through the album's temporary-then-rename path) beside `cp` of the
# same files into a folder, both from the page cache onto the same disk, each once the disk has
# settled from the files removed before; and, as the floor for any archive, the same bytes
# copied in the kernel into one file. Prints the medians, wall and CPU time, and the ratios to cp
# (the goal: at most 1.3 in wall time; on a busy machine compare the CPU column).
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
# Wall and CPU seconds (user + system) of a command, as "wall cpu".
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time"
}
cp_wall=() cp_cpu=() zip_wall=() zip_cpu=() one_wall=() one_cpu=()
for _ in $(seq "$rounds"); do
  # Turns: cp, then the download, each onto an empty place, once the disk has settled from
  # the files removed before (it discards their blocks).
  rm -rf "$work/copies" && mkdir "$work/copies" && sync && sleep 2
  read -r wall cpu < <(timed cp "$work"/pictures/*.jpg "$work/copies/")
  cp_wall+=("$wall") cp_cpu+=("$cpu")
  rm -rf "$work/copies" && sync && sleep 2
  read -r zw zc ow oc < <("$build/zip_bench" "$work/pictures" "$work/out")
  zip_wall+=("$zw") zip_cpu+=("$zc") one_wall+=("$ow") one_cpu+=("$oc")
  sync
done
m() { printf '%s\n' "$@" | median; }
ratio() { echo "$(m "${!1}") / $(m "${!2}")" | bc -l; }
printf '%d pictures, %d MB, median of %d rounds (load average before: %s):\n' "$n" \
  $((bytes / 1000000)) "$rounds" "$(cut -d' ' -f1 /proc/loadavg)"
printf '                                        wall (s)  CPU (s)   / cp wall  / cp CPU\n'
printf '  cp of the pictures                    %8.3f  %7.3f\n' "$(m "${cp_wall[@]}")" "$(m "${cp_cpu[@]}")"
printf '  album.zip of the pictures             %8.3f  %7.3f   %8.2f  %7.2f   (goal: at most 1.30 in wall time)\n' \
  "$(m "${zip_wall[@]}")" "$(m "${zip_cpu[@]}")" "$(ratio 'zip_wall[@]' 'cp_wall[@]')" "$(ratio 'zip_cpu[@]' 'cp_cpu[@]')"
printf '  the same bytes into one file          %8.3f  %7.3f   %8.2f  %7.2f   (in the kernel, no archive)\n' \
  "$(m "${one_wall[@]}")" "$(m "${one_cpu[@]}")" "$(ratio 'one_wall[@]' 'cp_wall[@]')" "$(ratio 'one_cpu[@]' 'cp_cpu[@]')"
