#!/usr/bin/env bash
# What display copies cost: the album with and without them (one thread, so the difference is
# the copies' own work), beside the thumbnail pass and vipsthumbnail making the same copies.
#
#   bash bench/display_copies.sh [OMBREL_ALBUM] [SIZE]   (default: build/ombrel-album, 2048)
#
# Uses the pictures of bench/corpus when it is there, else draws 12 pictures of 12 MP.
# Needs cjpeg (libjpeg-turbo-progs); vipsthumbnail (libvips-tools) when installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
album=${1:-$here/../build/ombrel-album}
size=${2:-2048}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/pictures"
if compgen -G "$here/corpus/*.jpg" >/dev/null; then
  ls "$here"/corpus/*.jpg | head -n 24 | xargs -I{} ln -s {} "$work/pictures/"
else
  # Noise over a gradient, so the pictures carry about as many bits as camera files.
  python3 - "$work/big.ppm" <<'PY'
import random, sys
w, h = 4000, 3000
random.seed(1)
noise = bytes(random.getrandbits(5) for _ in range(65536))
row = bytearray(w * 3)
with open(sys.argv[1], 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (w, h))
    for y in range(h):
        for x in range(w):
            n = noise[(x * 31 + y * 17) & 65535]
            row[3 * x] = (x * 200 // w + n) & 255
            row[3 * x + 1] = (y * 200 // h + n) & 255
            row[3 * x + 2] = ((x + y) * 100 // (w + h) + 2 * n) & 255
        f.write(row)
PY
  cjpeg -quality 90 "$work/big.ppm" >"$work/pictures/P00.jpg"
  for i in $(seq -w 1 11); do ln "$work/pictures/P00.jpg" "$work/pictures/P$i.jpg"; done
fi
n=$(ls "$work/pictures" | wc -l)

seconds() { # wall seconds of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
export XDG_CONFIG_HOME=$work/config
thumbs=$(seconds "$album" --quiet --jobs 1 --album "$work/a1" "$work/pictures")
both=$(seconds "$album" --quiet --jobs 1 --style modern --display-size "$size" --album "$work/a2" "$work/pictures")
copies=$(echo "$both - $thumbs" | bc -l)
printf '%d pictures, display size %d, one thread:\n' "$n" "$size"
printf '  thumbnail pass (classic album)          %7.2f s\n' "$thumbs"
printf '  modern album with display copies        %7.2f s\n' "$both"
printf '  display copies alone (the difference)   %7.2f s  = %.2f x the thumbnail pass\n' \
  "$copies" "$(echo "$copies / $thumbs" | bc -l)"
if command -v vipsthumbnail >/dev/null; then
  mkdir "$work/vips"
  vips=$(seconds env VIPS_CONCURRENCY=1 vipsthumbnail -s "$size" -o "$work/vips/%s.jpg[Q=85,optimize_coding]" "$work"/pictures/*.jpg)
  printf '  vipsthumbnail -s %d, one thread        %7.2f s  display copies / vips = %.2f\n' \
    "$size" "$vips" "$(echo "$copies / $vips" | bc -l)"
  printf '  bytes: display copies %s, vips %s, originals %s\n' \
    "$(du -sb "$work/a2/images/display" | cut -f1)" "$(du -sb "$work/vips" | cut -f1)" \
    "$(find -L "$work/pictures" -type f -printf '%s\n' | awk '{s += $1} END {print s}')"
else
  echo "  vipsthumbnail: not installed (apt-get install libvips-tools)"
fi
