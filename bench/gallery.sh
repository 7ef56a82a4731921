#!/usr/bin/env bash
# The modern album with a display size against vipsthumbnail making the same sizes, one call of
# vipsthumbnail per size, both on all cores, alternated in one run; then the album's peak memory
# at --jobs 2. With BASELINE set to another build of ombrel-album, the classic album of both
# builds is timed the same way (to show a change left the classic album's time alone).
#
#   bash bench/gallery.sh [OMBREL_ALBUM]     (as root on Debian for the packages; default:
#                                             build-bench/ombrel-album, built by common.sh)
#   BENCH_ROUNDS=5 DISPLAY_SIZE=1600 BASELINE=/path/to/ombrel-album bash bench/gallery.sh
#
# The corpus is bench/corpus (make_corpus.sh) less its three panoramas: the 100 camera-size
# pictures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${BENCH_ROUNDS:-3}
size=${DISPLAY_SIZE:-1600}
results=$here/results

. "$here/common.sh"
bench_install_common
bench_install libvips-tools
exe=${1:-}
[[ -n $exe ]] || bench_build_album
bash "$here/make_corpus.sh" "$here/corpus"

mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"
for f in "$here"/corpus/*.jpg; do
  [[ $(basename "$f") == PANO_* ]] || ln -s "$f" "$work/pictures/"
done
count=$(ls "$work/pictures" | wc -l)
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache

# The sizes the modern album makes of each picture: the display copy (long side) and its 2x, the
# row thumbnails 200 and 400 px high, and the 120 x 100 thumbnails it still writes.
vips_sizes=("$size" "$((2 * size))" "x200" "x400" "120x100")
run_album() { "$exe" --quiet --full --style modern --display-size "$size" --album "$1" "$work/pictures"; }
run_vips() { # one call a size, each over every picture, one process a core
  local s
  for s in "${vips_sizes[@]}"; do
    mkdir -p "$1/$s"
    local q=85 opt=",optimize_coding"
    [[ $s == 120x100 ]] && q=90 opt=""
    (cd "$work/pictures" && ls | xargs -P "$cores" -n $(((count + cores - 1) / cores)) \
      env VIPS_CONCURRENCY=1 vipsthumbnail -s "$s" -o "$1/$s/%s.jpg[Q=$q$opt]")
  done
}
run_classic() { "$exe" --quiet --full --album "$1" "$work/pictures"; }
run_baseline() { "$BASELINE" --quiet --full --album "$1" "$work/pictures"; }
export exe work size cores count BASELINE
export -f run_album run_vips run_classic run_baseline
export vips_sizes_text="${vips_sizes[*]}"

samples=$work/samples
measure() { # TOOL: wall seconds, CPU seconds, peak RSS (KiB) of the largest process
  local out=$work/out-$1
  rm -rf "$out" "$work/cache"
  mkdir -p "$out"
  local start end user sys rss
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$work/time" bash -c \
    'vips_sizes=($vips_sizes_text); run_'"$1"' "$1"' _ "$out" >"$work/log" 2>&1 ||
    { echo "bench: $1 failed" >&2; tail -5 "$work/log" >&2; exit 1; }
  end=$EPOCHREALTIME
  read -r user sys rss <"$work/time"
  awk -v t="$1" -v s="$start" -v e="$end" -v u="$user" -v y="$sys" -v r="$rss" \
    'BEGIN { printf "%s %.3f %.2f %d\n", t, e - s, u + y, r }' >>"$samples"
}

tools=(album vips)
[[ -n ${BASELINE:-} ]] && tools+=(classic baseline)
echo "$count pictures, display size $size, $cores cores, $rounds rounds; load average before:" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= rounds; round++)); do
  # Each round turns the order, so a busy moment of the machine does not fall on one tool only.
  if ((round % 2)); then order=("${tools[@]}"); else order=($(printf '%s\n' "${tools[@]}" | tac)); fi
  for tool in "${order[@]}"; do measure "$tool"; done
done

# What each made, to catch a tool that failed quietly.
album_files=$(find "$work/out-album" -name '*.jpg' | wc -l)
vips_files=$(find "$work/out-vips" -name '*.jpg' | wc -l)

report=$results/gallery-$(date +%Y%m%d-%H%M%S).txt
{
  echo "Median of $rounds rounds, $count pictures, --display-size $size, $cores cores"
  echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-44s %9s %9s %9s\n' "" "wall (s)" "CPU (s)" "RSS (MB)"
  median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  for tool in "${tools[@]}"; do
    case $tool in
      album) label="ombrel-album --style modern (all cores)" ;;
      vips) label="vipsthumbnail, 5 sizes, 1 process a core" ;;
      classic) label="ombrel-album classic (this build)" ;;
      baseline) label="ombrel-album classic (BASELINE)" ;;
    esac
    printf '%-44s %9.2f %9.2f %9.1f\n' "$label" \
      "$(awk -v t="$tool" '$1 == t { print $2 }' "$samples" | median)" \
      "$(awk -v t="$tool" '$1 == t { print $3 }' "$samples" | median)" \
      "$(awk -v t="$tool" '$1 == t { print $4 / 1024 }' "$samples" | median)"
  done
  # The ratio of each round's pair, then the median of those.
  ratio() { # A B column
    paste <(awk -v t="$1" -v c="$3" '$1 == t { print $c }' "$samples") \
      <(awk -v t="$2" -v c="$3" '$1 == t { print $c }' "$samples") |
      awk '{ print $1 / $2 }' | median
  }
  echo "JPEG files written: album $album_files (its copies of the pictures included), vips $vips_files"
  printf 'album / vips: wall %.3f, CPU %.3f (goal: wall at most 0.6)\n' \
    "$(ratio album vips 2)" "$(ratio album vips 3)"
  if [[ -n ${BASELINE:-} ]]; then
    printf 'classic, this build / BASELINE: wall %.3f, CPU %.3f\n' \
      "$(ratio classic baseline 2)" "$(ratio classic baseline 3)"
  fi
  rm -rf "$work/out-album" "$work/cache"
  /usr/bin/time -f '%M' -o "$work/rss" "$exe" --quiet --full --jobs 2 --style modern \
    --display-size "$size" --album "$work/out-album" "$work/pictures"
  awk '{ printf "peak memory of the modern album at --jobs 2: %.1f MB\n", $1 / 1024 }' "$work/rss"
} | tee "$report"
