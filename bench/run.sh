#!/usr/bin/env bash
# Times ombrel-album on the corpus beside the floor (djpeg decoding every picture at full size
# with the float DCT, one after another: the work the album cannot avoid) and beside the
# thumbnailers users would pick instead, each given every core. The tools take turns within each
# round, so a busy moment of the machine falls on all of them alike. Prints the medians, the
# ratios to the floor and peak resident memory, then the memory of one big picture.
#
#   bash bench/run.sh                (as root on Debian: installs what it needs, builds Release,
#                                     draws the corpus when it is missing)
#   BENCH_ROUNDS=5 bash bench/run.sh
#   BENCH_TOOLS="vips_procs" bash bench/run.sh     (only some peers: im im_procs gm gm_procs vips
#                                                   vips_procs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${BENCH_ROUNDS:-3}
corpus=$here/corpus
results=$here/results

. "$here/common.sh"
bench_install_common
bench_install graphicsmagick libvips-tools
bench_build_album

bash "$here/make_corpus.sh" "$corpus"

mkdir -p "$results"
work=$results/work
rm -rf "$work"
mkdir -p "$work"
(cd "$corpus" && find . -maxdepth 1 -name '*.jpg' -printf '%f\0' | sort -z) >"$work/pictures"
count=$(tr -cd '\0' <"$work/pictures" | wc -c)
report=$results/run-$(date +%Y%m%d-%H%M%S).txt

# Each tool writes its thumbnails into the folder it is given. Every peer runs twice: once as
# users run it, one process over the whole folder with the threads it starts itself, and once as
# one single-threaded process per core, its fastest use of the machine (its JPEG decoding runs
# on one thread either way). Chunks of four pictures keep both processes busy to the end. They
# run in the corpus folder on bare names (gm mogrify puts an input's whole path under its output
# folder).
run_ombrel() { "$exe" --quiet --title Bench --album "$1" "$corpus"; }
run_floor() { cd "$corpus" && xargs -0 -n 1 djpeg -dct float -outfile /dev/null <"$work/pictures"; }
batch() { # PROCESSES COMMAND...
  local processes=$1
  shift
  if ((processes == 1)); then
    xargs -0 "$@" <"$work/pictures"
  else
    xargs -0 -P "$processes" -n 4 "$@" <"$work/pictures"
  fi
}
run_im() { cd "$corpus" && batch 1 /usr/bin/mogrify -path "$1" -thumbnail 120x100; }
run_im_procs() {
  cd "$corpus" && MAGICK_THREAD_LIMIT=1 batch "$cores" /usr/bin/mogrify -path "$1" -thumbnail 120x100
}
run_gm() { cd "$corpus" && batch 1 gm mogrify -output-directory "$1" -thumbnail 120x100; }
run_gm_procs() {
  cd "$corpus" && OMP_NUM_THREADS=1 batch "$cores" gm mogrify -output-directory "$1" -thumbnail 120x100
}
run_vips() { cd "$corpus" && batch 1 vipsthumbnail -s 120x100 -o "$1/%s-small.jpg[Q=90]"; }
run_vips_procs() {
  cd "$corpus" && VIPS_CONCURRENCY=1 batch "$cores" vipsthumbnail -s 120x100 -o "$1/%s-small.jpg[Q=90]"
}
# How many thumbnails a run left, to catch a tool that failed quietly.
made() { find "$1" -name "$([[ $2 == ombrel ]] && echo '*-small.jpg' || echo '*.jpg')" | wc -l; }
export exe corpus work cores
export -f batch run_ombrel run_floor run_im run_im_procs run_gm run_gm_procs run_vips run_vips_procs

# BENCH_TOOLS picks some of them (ombrel and floor are always timed).
tools=(ombrel floor)
for tool in ${BENCH_TOOLS:-im im_procs gm gm_procs vips vips_procs}; do
  [[ $tool == ombrel || $tool == floor ]] || tools+=("$tool")
done
samples=$work/samples

# CPU ticks spent by anything, from /proc/stat (user, nice, system, irq, softirq, steal).
busy_ticks() {
  local cpu
  read -ra cpu </proc/stat
  echo $((cpu[1] + cpu[2] + cpu[3] + cpu[6] + cpu[7] + cpu[8]))
}
# Other sessions on a shared machine come and go: before each run, wait (at most a minute) for a
# second in which the processors are at least 95 % idle.
wait_for_quiet() {
  local tries total idle cpu0 cpu1 i
  for ((tries = 0; tries < 60; tries++)); do
    read -ra cpu0 </proc/stat
    sleep 1
    read -ra cpu1 </proc/stat
    total=0
    for ((i = 1; i < ${#cpu0[@]}; i++)); do total=$((total + cpu1[i] - cpu0[i])); done
    idle=$((cpu1[4] - cpu0[4] + cpu1[5] - cpu0[5]))
    ((total > 0 && idle * 100 >= total * 95)) && return 0
  done
  return 0
}
ticks=$(getconf CLK_TCK)

# One timed run: round, tool, wall seconds, user+system CPU seconds, peak RSS (KiB, of the
# largest process for the peers that run several), and the CPU seconds that other processes
# took meanwhile (what disturbed the run).
measure() {
  local tool=$1 out=$work/out-$1
  rm -rf "$out"
  mkdir -p "$out"
  wait_for_quiet
  local busy_before start end busy_after
  busy_before=$(busy_ticks)
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%U %S %M' -o "$work/time" bash -c "run_$tool \"\$1\"" _ "$out" \
    >"$work/log" 2>&1; then
    echo "bench: $tool failed:" >&2
    tail -5 "$work/log" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  busy_after=$(busy_ticks)
  if [[ $tool != floor && $(made "$out" "$tool") -ne $count ]]; then
    echo "bench: $tool made $(made "$out" "$tool") thumbnails of $count" >&2
    exit 1
  fi
  local user sys rss
  read -r user sys rss <"$work/time"
  awk -v n="$round" -v t="$tool" -v s="$start" -v e="$end" -v u="$user" -v y="$sys" -v r="$rss" \
    -v b=$((busy_after - busy_before)) -v k="$ticks" 'BEGIN {
      others = b / k - (u + y); if (others < 0) others = 0
      printf "%d %s %.3f %.2f %d %.2f\n", n, t, e - s, u + y, r, others }' >>"$samples"
}

{
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $cores cores"
  echo "Corpus: $count pictures, $(du -sh "$corpus" | cut -f1) ($corpus)"
  echo "Tools: libjpeg-turbo $(dpkg-query -W -f='${Version}' libjpeg62-turbo)," \
    "ImageMagick $(dpkg-query -W -f='${Version}' imagemagick)," \
    "GraphicsMagick $(dpkg-query -W -f='${Version}' graphicsmagick)," \
    "vips $(dpkg-query -W -f='${Version}' libvips-tools)"
  echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$report"

label() {
  case $1 in
    ombrel) echo "ombrel-album (--jobs $cores)" ;;
    floor) echo "floor: djpeg -dct float, 1 core" ;;
    im) echo "ImageMagick mogrify, 1 process" ;;
    im_procs) echo "ImageMagick mogrify, $cores processes" ;;
    gm) echo "GraphicsMagick mogrify, 1 process" ;;
    gm_procs) echo "GraphicsMagick mogrify, $cores processes" ;;
    vips) echo "vipsthumbnail batch, 1 process" ;;
    vips_procs) echo "vipsthumbnail batch, $cores processes" ;;
  esac
}
# The corpus into the page cache, so no tool pays for the first read.
cat "$corpus"/*.jpg >/dev/null
for ((round = 0; round < rounds; round++)); do
  for ((i = 0; i < ${#tools[@]}; i++)); do
    tool=${tools[$(((i + round) % ${#tools[@]}))]}
    [[ -t 2 ]] && printf '\r\033[Kround %d/%d: %s' $((round + 1)) "$rounds" "$(label "$tool")" >&2
    measure "$tool"
  done
done
[[ -t 2 ]] && printf '\r\033[K' >&2

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v t="$1" -v c="$2" '$2 == t { print $c }' "$samples" | median; }
# The median over rounds of TOOL's wall time over OTHER's in the same round: pairs taken close
# in time share the machine's mood.
paired() {
  awk -v a="$1" -v b="$2" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
    END { for (n in x) if (n in y) print x[n] / y[n] }' "$samples" | median
}
declare -A wall cpu rss others
for tool in "${tools[@]}"; do
  wall[$tool]=$(column "$tool" 3)
  cpu[$tool]=$(column "$tool" 4)
  rss[$tool]=$(awk -v t="$tool" '$2 == t && $5 > m { m = $5 } END { print m }' "$samples")
  others[$tool]=$(column "$tool" 6)
done

{
  echo
  echo "Median of $rounds rounds. The floor is one core decoding every picture in turn; \"x floor\""
  echo "is the median of each round's ratio. \"others\": CPU seconds other processes took meanwhile."
  printf '%-40s %8s %8s %8s %9s %7s\n' "" "wall (s)" "x floor" "CPU (s)" "RSS (MB)" "others"
  for tool in "${tools[@]}"; do
    printf '%-40s %8.2f %8.3f %8.2f %9.1f %7.2f\n' "$(label "$tool")" "${wall[$tool]}" \
      "$(paired "$tool" floor)" "${cpu[$tool]}" "$(awk -v r="${rss[$tool]}" 'BEGIN { print r / 1024 }')" \
      "${others[$tool]}"
  done
  echo
  r=$(paired ombrel floor)
  printf 'ombrel-album / floor: %.3f (target at most 0.40: %s)\n' "$r" \
    "$(awk -v r="$r" 'BEGIN { print (r <= 0.40) ? "met" : "NOT met" }')"
  echo "How many times ombrel-album's wall time each peer takes (median of the rounds):"
  for tool in "${tools[@]:2}"; do
    r=$(paired "$tool" ombrel)
    case $tool in
      vips*) target="above 1" test='r > 1' ;;
      *) target="at least 6" test='r >= 6' ;;
    esac
    printf '  %-38s %6.2f (target %s: %s)\n' "$(label "$tool")" "$r" "$target" \
      "$(awk -v r="$r" "BEGIN { print ($test) ? \"met\" : \"NOT met\" }")"
  done
} | tee -a "$report"

# Peak memory for one big picture on one worker: the file's bytes and a few MB of rows for a
# baseline file; a progressive file adds the library's buffer of all its coefficients.
{
  echo
  echo "One picture, --jobs 1:"
  printf '%-16s %-12s %10s %10s %14s %16s\n' "" "" "pixels (M)" "file (MB)" "peak RSS (MB)" "RSS - file (MB)"
  empty=$work/one-none
  mkdir -p "$empty"
  /usr/bin/time -f '%M' -o "$work/time" "$exe" --quiet --jobs 1 "$empty"
  printf '%-16s %-12s %10s %10s %14.1f %16s\n' "(no picture)" "" "" "" "$(awk '{ print $1 / 1024 }' "$work/time")" ""
  for name in PANO_0002.jpg PANO_0001.jpg PANO_0003.jpg; do
    one=$work/one-${name%.jpg}
    mkdir -p "$one"
    ln -f "$corpus/$name" "$one/$name"
    /usr/bin/time -f '%M' -o "$work/time" "$exe" --quiet --jobs 1 --no-copy "$one"
    read -r sof w h < <(djpeg -verbose -scale 1/8 -outfile /dev/null "$one/$name" 2>&1 |
      sed -n 's/^Start Of Frame 0x\(..\): width=\([0-9]*\), height=\([0-9]*\).*/\1 \2 \3/p')
    kind=baseline
    [[ $sof == c2 ]] && kind=progressive
    awk -v n="$name" -v k="$kind" -v p=$((w * h)) -v f="$(stat -c %s "$one/$name")" \
      -v r="$(cat "$work/time")" 'BEGIN {
        printf "%-16s %-12s %10.1f %10.1f %14.1f %16.1f\n", n, k, p / 1e6, f / 1048576, r / 1024, r / 1024 - f / 1048576 }'
  done
  # A phone's portrait: PANO_0001 stored turned a quarter (jpegtran, lossless) with the EXIF
  # Orientation 6 that shows it upright, drawn with --auto-orient. Its thumbnail's columns take
  # stored rows, so it still streams: the same memory as the upright picture.
  turned=$work/one-turned
  mkdir -p "$turned"
  {
    printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00'
    printf '\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
    jpegtran -rotate 270 "$corpus/PANO_0001.jpg" | tail -c +3
  } >"$turned/PANO_0001-turned.jpg"
  /usr/bin/time -f '%M' -o "$work/time" "$exe" --quiet --jobs 1 --no-copy --auto-orient "$turned"
  awk -v f="$(stat -c %s "$turned/PANO_0001-turned.jpg")" -v r="$(cat "$work/time")" 'BEGIN {
    printf "%-16s %-12s %10.1f %10.1f %14.1f %16.1f\n", "PANO_0001 turned", "--auto-orient", 54.0, f / 1048576, r / 1024, r / 1024 - f / 1048576 }'
  echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee -a "$report"
echo "Saved in $report"
