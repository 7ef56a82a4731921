#!/usr/bin/env bash
# What an album of albums costs beside a flat album of the same pictures, measured in the same
# run of this script: a tree of 100 folders of 20 pictures (--recursive) against one folder of
# the same 2,000 pictures. Both are full runs as users start them (default --jobs); the tools
# take turns within each round, and the medians are compared. The pictures are small (640 x 480)
# so that a round takes seconds on two cores.
#
#   [BENCH_ROUNDS=5] bash bench/tree.sh [BUILD_DIR]      (default: build; needs ombrel-album)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
exe=$build/ombrel-album
rounds=${BENCH_ROUNDS:-3}
folders=100
per_folder=20
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache

# Twenty different pictures, each copied into every folder under a name of its own.
python3 - "$work/seeds" <<'PY'
import os, subprocess, sys
out = sys.argv[1]
os.makedirs(out)
w, h = 640, 480
for k in range(20):
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows += bytes(((x * (k + 1)) % 256, (y * 3 + k * 11) % 256, ((x ^ y) + k * 7) % 256))
    ppm = b"P6 %d %d 255\n" % (w, h) + bytes(rows)
    jpeg = subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True, check=True).stdout
    with open(os.path.join(out, "s%02d.jpg" % k), "wb") as f:
        f.write(jpeg)
PY
mkdir -p "$work/flat"
for ((f = 0; f < folders; ++f)); do
  folder=$(printf '%s/tree/Folder %03d' "$work" "$f")
  mkdir -p "$folder"
  for ((p = 0; p < per_folder; ++p)); do
    name=$(printf 'p%05d.jpg' $((f * per_folder + p)))
    cp "$(printf '%s/seeds/s%02d.jpg' "$work" "$p")" "$folder/$name"
    cp "$folder/$name" "$work/flat/$name"
  done
done

seconds() { # a full run into a fresh album folder; prints the wall time
  local album=$1
  shift
  rm -rf "$album" "$XDG_CACHE_HOME"
  local start end
  start=$(date +%s.%N)
  "$exe" --quiet --title Bench --album "$album" "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/flat.times"
: >"$work/tree.times"
for ((r = 0; r < rounds; ++r)); do
  if ((r % 2 == 0)); then
    seconds "$work/album-flat" "$work/flat" >>"$work/flat.times"
    seconds "$work/album-tree" --recursive "$work/tree" >>"$work/tree.times"
  else
    seconds "$work/album-tree" --recursive "$work/tree" >>"$work/tree.times"
    seconds "$work/album-flat" "$work/flat" >>"$work/flat.times"
  fi
done
flat=$(median <"$work/flat.times")
tree=$(median <"$work/tree.times")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $rounds rounds"
printf '%-44s %8.2f s\n' "flat: 1 folder of $((folders * per_folder)) pictures" "$flat"
printf '%-44s %8.2f s\n' "tree: $folders folders of $per_folder pictures (--recursive)" "$tree"
printf '%-44s %8.3f   (goal: at most 1.1)\n' "tree / flat" "$(echo "$tree / $flat" | bc -l)"
