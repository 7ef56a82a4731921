#!/usr/bin/env bash
# AVIF copies against the JPEG display copies at equal butteraugli 3-norm: every picture's
# display copy (long side 1600) as the album makes it, scored against its own averaged pixels,
# and AVIF copies of those pixels at a range of quantizers. Prints the mean 3-norm and bytes of
# each, the quantizer whose mean 3-norm is the JPEG copies', and the AVIF bytes there (linear
# between the two nearest quantizers) as a ratio of the JPEG bytes.
#
#   bash bench/avif.sh [CORPUS] [BUILD_DIR]  (defaults: bench/corpus, build/; needs
#                                             libjxl-devtools for butteraugli_main)
#   AVIF_PICTURES=n  the first n pictures (default 100)   AVIF_SPEED=s  encoder speed (default 8)
#   AVIF_QUANTIZERS="7 8 9 10 11 12"                      AVIF_JOBS=j   processes (default: cores)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-$here/corpus}
build=${2:-$here/../build}
count=${AVIF_PICTURES:-100}
speed=${AVIF_SPEED:-8}
quantizers=${AVIF_QUANTIZERS:-7 8 9 10 11 12}
jobs=${AVIF_JOBS:-$(nproc)}
command -v butteraugli_main >/dev/null || { echo "avif.sh: install libjxl-devtools" >&2; exit 1; }
cmake --build "$build" --target avif_quality >/dev/null
mapfile -t pictures < <(find "$corpus" -maxdepth 1 -name 'IMG_*.jpg' | sort | head -n "$count")
results=$(mktemp)
trap 'rm -f "$results"' EXIT
printf '%s\n' "${pictures[@]}" |
  xargs -P "$jobs" -n 4 "$build/avif_quality" 1600 "$speed" "$quantizers" >"$results"
awk -v speed="$speed" '
  $1 == "jpeg" { n++; jb += $3; jp += $4; js += $5 }
  $1 == "avif" { q = $3; qs[q] = 1; ab[q] += $4; ap[q] += $5; as[q] += $6; an[q]++ }
  END {
    printf "%d pictures, display copies of 1600 px; AVIF at speed %d\n", n, speed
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
