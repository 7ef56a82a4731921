#!/usr/bin/env bash
# AVIF copies against the JPEG display copies at equal butteraugli 3-norm: every picture's
# display copy (long side 1600) as the album makes it, scored against its own averaged pixels,
# and AVIF copies of those pixels at a range of quantizers. Prints the mean 3-norm and bytes of
# each, the quantizer whose mean 3-norm is the JPEG copies', and the AVIF bytes there (linear
# between the two nearest quantizers) as a ratio of the JPEG bytes.
#
#   bash bench/avif.sh [CORPUS] [BUILD_DIR]  (defaults: bench/corpus, build/; needs
#                                             libjxl-devtools for butteraugli_main)
#   AVIF_PICTURES=n  the first n pictures (default 100)   AVIF_JOBS=j  processes (default: cores)
#   AVIF_SPEED=s  encoder speed (default 9, the album's)  AVIF_QUANTIZERS="9 10 11"
#   AVIF_DEPTH=8  8-bit in place of the album's 10        AVIF_444=1  4:4:4 in place of 4:2:0
#   AVIF_AOM="key=value ..."  the aom options in place of the album's enable-qm=1 (AVIF_AOM= none)
#   AVIF_TIME_PICTURES=n  pictures for the time against vipsthumbnail (default: AVIF_PICTURES);
#                         AVIF_VIPS_Q=q its quality (default 60); AVIF_TIME_ONLY=1 skips the
#                         quality part, AVIF_QUALITY_ONLY=1 the time
#
# Then the time: ombrel-album --style modern --display-size 1600 --avif on those pictures (a
# fresh album: JPEG copies, thumbnails and pages too) against vipsthumbnail (libvips-tools,
# which encodes AVIF through libheif) writing the same four AVIF sizes of each (long side 1600
# and 3200, height 200 and 400), both on all cores; prints both times and their ratio (goal
# <= 0.80), and the AVIF bytes each wrote.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-$here/corpus}
build=${2:-$here/../build}
count=${AVIF_PICTURES:-100}
speed=${AVIF_SPEED:-9}
quantizers=${AVIF_QUANTIZERS:-9 10 11}
jobs=${AVIF_JOBS:-$(nproc)}
# shellcheck source=bench/common.sh
source "$here/common.sh"
bench_install libjxl-devtools libvips-tools bc || true
command -v butteraugli_main >/dev/null || { echo "avif.sh: install libjxl-devtools" >&2; exit 1; }
cmake --build "$build" --target avif_quality ombrel-album >/dev/null
mapfile -t pictures < <(find "$corpus" -maxdepth 1 -name 'IMG_*.jpg' | sort | head -n "$count")
results=$(mktemp)
timing=$(mktemp -d)
trap 'rm -rf "$results" "$timing"' EXIT
if [[ ${AVIF_TIME_ONLY:-0} != 1 ]]; then
printf '%s\n' "${pictures[@]}" |
  xargs -P "$jobs" -n 4 "$build/avif_quality" 1600 "$speed" "$quantizers" >"$results"
awk '
  $1 == "encoding" && !shape { shape = $0; sub(/^encoding q[0-9]+ /, "", shape) }
  $1 == "jpeg" { n++; jb += $3; jp += $4; js += $5 }
  $1 == "avif" { q = $3; qs[q] = 1; ab[q] += $4; ap[q] += $5; as[q] += $6; an[q]++ }
  END {
    printf "%d pictures, display copies of 1600 px; AVIF at %s\n", n, shape
    printf "JPEG q85          3-norm %.3f  %8.0f bytes  %.3f s to encode\n", jp / n, jb / n, js / n
    m = 0; for (q in qs) order[++m] = q + 0
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (order[j] < order[i]) { t = order[i]; order[i] = order[j]; order[j] = t }
    for (i = 1; i <= m; i++) { q = order[i]
      printf "AVIF quantizer %2d 3-norm %.3f  %8.0f bytes  %.3f s to encode\n", q, ap[q] / an[q], ab[q] / an[q], as[q] / an[q] }
    target = jp / n
    for (i = 1; i < m; i++) {
      a = order[i]; b = order[i + 1]; pa = ap[a] / an[a]; pb = ap[b] / an[b]
      if (pa <= target && target <= pb) {
        f = (target - pa) / (pb - pa); bytes = ab[a] / an[a] + f * (ab[b] / an[b] - ab[a] / an[a])
        printf "equal 3-norm at quantizer %.1f: AVIF %.0f bytes, AVIF / JPEG = %.3f (goal <= 0.80)\n", a + f * (b - a), bytes, bytes / (jb / n)
        found = 1
      }
    }
    if (!found) print "the JPEG 3-norm lies outside the quantizers tried: widen AVIF_QUANTIZERS"
  }' "$results"
fi
[[ ${AVIF_QUALITY_ONLY:-0} == 1 ]] && exit 0

# The time against vipsthumbnail.
command -v vipsthumbnail >/dev/null || { echo "avif.sh: install libvips-tools" >&2; exit 1; }
mkdir -p "$timing/source" "$timing/vips"
for picture in "${pictures[@]:0:${AVIF_TIME_PICTURES:-$count}}"; do
  cp "$picture" "$timing/source/"
done
timed=$(find "$timing/source" -name '*.jpg' | wc -l)
cores=$(nproc)
start=$(date +%s.%N)
"$build/ombrel-album" --quiet --style modern --display-size 1600 --avif \
  --album "$timing/album" "$timing/source" >/dev/null
album=$(echo "$(date +%s.%N) - $start" | bc)
q=${AVIF_VIPS_Q:-60}
start=$(date +%s.%N)
find "$timing/source" -name '*.jpg' | sort |
  xargs -P "$cores" -I{} sh -c '
    for size in 1600x1600 3200x3200 100000x200 100000x400; do
      vipsthumbnail "$1" -s "$size" -o "$2/%s-$size.avif[Q=$3]" || exit 1
    done' sh {} "$timing/vips" "$q"
vips=$(echo "$(date +%s.%N) - $start" | bc)
albumBytes=$(find "$timing/album" -name '*.avif' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
vipsBytes=$(find "$timing/vips" -name '*.avif' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
awk -v n="$timed" -v c="$cores" -v a="$album" -v v="$vips" -v ab="$albumBytes" -v vb="$vipsBytes" -v q="$q" 'BEGIN {
  printf "%d pictures on %d cores: ombrel-album --avif %.1f s (JPEG copies, thumbnails and pages too), vipsthumbnail Q=%d %.1f s for the same four AVIF sizes\n", n, c, a, q, v
  printf "album / vipsthumbnail = %.2f (goal <= 0.80); AVIF bytes: album %.0f KB, vipsthumbnail %.0f KB\n", a / v, ab / 1024, vb / 1024
}'
