#!/usr/bin/env bash
# Times the whole album, classic and modern, beside the gallery generators a user could install
# instead: Debian's lazygal, llgal and fgallery, and thumbsup from npm. Each makes a complete
# album of the same pictures (pages, thumbnails, a display copy of about 1600 px where it makes
# one, the originals where it copies them), once from nothing and once more over its own
# unchanged album. The tools take turns, the order turning each round, so a busy moment of the
# machine falls on all of them alike. Prints one table: median wall time, CPU time, peak
# resident memory of the largest process (/usr/bin/time -v), the album's size, and each time
# over the modern album's in the same round.
#
#   bash bench/peers.sh                       (as root on Debian: installs what it needs, builds
#                                              Release, draws the corpus when it is missing)
#   BENCH_PICTURES=30 BENCH_ROUNDS=3 bash bench/peers.sh
#   BENCH_TOOLS="ombrel_modern fgallery" bash bench/peers.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${BENCH_ROUNDS:-2}
pictures=${BENCH_PICTURES:-100} # the first camera pictures of the corpus, IMG_0001 on
corpus=$here/corpus
results=$here/results
thumbsup_version=2.18.0

declare -A skipped
. "$here/common.sh"
bench_install_common
# Each peer on its own, so one that cannot be installed is skipped with the reason.
bench_install lazygal || skipped[lazygal]="apt-get install lazygal failed"
bench_install llgal imagemagick || skipped[llgal]="apt-get install llgal failed"
# fgallery maps colour profiles with lcms's tificc, which it only recommends.
bench_install fgallery libimage-exiftool-perl imagemagick liblcms2-utils ||
  skipped[fgallery]="apt-get install fgallery failed"
# thumbsup needs exiftool and GraphicsMagick beside it, and Node.js to run.
thumbsup_dir=$results/peers/thumbsup-$thumbsup_version
thumbsup=$thumbsup_dir/node_modules/.bin/thumbsup
if ! bench_install libimage-exiftool-perl graphicsmagick; then
  skipped[thumbsup]="apt-get install of exiftool and GraphicsMagick failed"
elif ! command -v npm >/dev/null && ! bench_install nodejs npm; then
  skipped[thumbsup]="no npm, and apt-get install nodejs npm failed"
elif [[ ! -x $thumbsup ]]; then
  echo "Installing thumbsup $thumbsup_version from npm into $thumbsup_dir"
  mkdir -p "$thumbsup_dir"
  # Its SQLite module is built here when no prebuilt one can be fetched: against the headers
  # of the installed Node.js where they are, rather than headers fetched from the web.
  nodedir=()
  [[ -f /usr/include/node/node.h ]] && nodedir=(--nodedir=/usr)
  if ! (cd "$thumbsup_dir" && npm install --prefix . --no-audit --no-fund --loglevel=error \
    "${nodedir[@]}" "thumbsup@$thumbsup_version") >"$results/peers/thumbsup-install.log" 2>&1; then
    skipped[thumbsup]="npm install thumbsup@$thumbsup_version failed: $(grep -m1 -i 'err' \
      "$results/peers/thumbsup-install.log" | cut -c1-100)"
  fi
fi

bench_build_album

bash "$here/make_corpus.sh" "$corpus"

mkdir -p "$results"
work=$results/peers-work
rm -rf "$work"
mkdir -p "$work"
report=$results/peers-$(date +%Y%m%d-%H%M%S).txt
mapfile -t chosen < <(cd "$corpus" && ls IMG_*.jpg | sort | head -n "$pictures")
count=${#chosen[@]}

# Every tool reads a folder of its own, hard links to the corpus (llgal writes its album into
# the folder it is given), and writes its album into its own output folder.
source_of() { echo "$work/pictures-$1"; }
output_of() { echo "$work/album-$1"; }
fresh() { # TOOL: a new source folder and no output
  local source output
  source=$(source_of "$1")
  output=$(output_of "$1")
  rm -rf "$source" "$output" "$work/cache-$1"
  mkdir -p "$source" "$work/cache-$1"
  local name
  for name in "${chosen[@]}"; do ln "$corpus/$name" "$source/$name"; done
}

# One run of TOOL on its source folder, writing its album; its exit status is the tool's.
run_tool() {
  local tool=$1 source output
  source=$(source_of "$tool")
  output=$(output_of "$tool")
  case $tool in
    ombrel_classic)
      XDG_CACHE_HOME=$work/cache-$tool "$exe" --quiet --title Bench --album "$output" "$source" ;;
    ombrel_modern)
      XDG_CACHE_HOME=$work/cache-$tool "$exe" --quiet --title Bench --style modern \
        --display-size 1600 --album "$output" "$source" ;;
    lazygal)
      # Thumbnails, one 1600 px size and the originals (-O).
      lazygal --quiet -O -s large=1600x1600 -o "$output" "$source" ;;
    llgal)
      # Its album goes into the pictures' folder: thumbnails, slides scaled to 1600 px, pages.
      llgal -d "$source" --sx 1600 --sy 1600 ;;
    fgallery)
      # The originals (-i) but no zip of the whole album (-d); previews of at most 1600 x 1200.
      fgallery -i -d -j "$cores" "$source" "$output" Bench ;;
    thumbsup)
      # Its large photos are 1200 px high: 1600 x 1200 for a 4:3 picture.
      "$thumbsup" --input "$source" --output "$output" \
        --photo-download copy --large-size 1200 --concurrency "$cores" ;;
  esac
}
# The bytes of TOOL's album (llgal's is in the pictures' folder, less the pictures).
album_bytes() {
  local tool=$1
  if [[ $tool == llgal ]]; then
    local source
    source=$(source_of llgal)
    du -sb --exclude='IMG_*.jpg' "$source" | cut -f1
  else
    du -sb "$(output_of "$tool")" | cut -f1
  fi
}
export exe work cores thumbsup
export -f run_tool source_of output_of

label() {
  case $1 in
    ombrel_classic) echo "ombrel-album, classic" ;;
    ombrel_modern) echo "ombrel-album --style modern" ;;
    lazygal) echo "lazygal $(dpkg-query -W -f='${Version}' lazygal 2>/dev/null)" ;;
    llgal) echo "llgal $(dpkg-query -W -f='${Version}' llgal 2>/dev/null)" ;;
    fgallery) echo "fgallery $(dpkg-query -W -f='${Version}' fgallery 2>/dev/null)" ;;
    thumbsup) echo "thumbsup $thumbsup_version (npm)" ;;
  esac
}

tools=()
for tool in ${BENCH_TOOLS:-ombrel_classic ombrel_modern lazygal llgal fgallery thumbsup}; do
  if [[ -n ${skipped[$tool]:-} ]]; then continue; fi
  case $tool in
    lazygal | llgal | fgallery) command -v "$tool" >/dev/null || {
      skipped[$tool]="$tool is not on PATH"
      continue
    } ;;
  esac
  tools+=("$tool")
done

samples=$work/samples
: >"$samples"
# One timed run: appends "round tool pass wall cpu rss bytes" to the samples, or skips the tool
# for the rest of the run with the reason.
measure() {
  local round=$1 tool=$2 pass=$3 start end
  start=$EPOCHREALTIME
  if ! /usr/bin/time -v -o "$work/time" bash -c 'run_tool "$1"' _ "$tool" >"$work/log-$tool" 2>&1; then
    skipped[$tool]="$pass run failed: $(grep -v '^\s*$' "$work/log-$tool" | tail -1 | cut -c1-100)"
    return
  fi
  end=$EPOCHREALTIME
  local user sys rss
  user=$(sed -n 's/^\s*User time (seconds): //p' "$work/time")
  sys=$(sed -n 's/^\s*System time (seconds): //p' "$work/time")
  rss=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time")
  awk -v n="$round" -v t="$tool" -v p="$pass" -v s="$start" -v e="$end" -v u="$user" -v y="$sys" \
    -v r="$rss" -v b="$(album_bytes "$tool")" \
    'BEGIN { printf "%d %s %s %.3f %.2f %d %d\n", n, t, p, e - s, u + y, r, b }' >>"$samples"
}

{
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $cores cores"
  echo "Corpus: $count pictures of $corpus ($(cd "$corpus" && du -cb "${chosen[@]}" |
    tail -1 | awk '{ printf "%.0f MB", $1 / 1e6 }')), $rounds rounds"
  echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$report"

# The corpus into the page cache, so no tool pays for the first read.
cat "${chosen[@]/#/$corpus/}" >/dev/null
for ((round = 0; round < rounds; round++)); do
  order=()
  for ((i = 0; i < ${#tools[@]}; i++)); do order+=("${tools[$(((i + round) % ${#tools[@]}))]}"); done
  for pass in first rerun; do
    for tool in "${order[@]}"; do
      [[ -n ${skipped[$tool]:-} ]] && continue
      [[ $pass == first ]] && fresh "$tool"
      [[ -t 2 ]] && printf '\r\033[Kround %d/%d: %s, %s run' $((round + 1)) "$rounds" "$(label "$tool")" "$pass" >&2
      measure "$round" "$tool" "$pass"
    done
  done
done
[[ -t 2 ]] && printf '\r\033[K' >&2

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v t="$1" -v p="$2" -v c="$3" '$2 == t && $3 == p { print $c }' "$samples" | median; }
# The median over rounds of TOOL's time over the modern album's in the same round and pass.
paired() {
  awk -v a="$1" -v p="$2" '$3 == p && $2 == a { x[$1] = $4 } $3 == p && $2 == "ombrel_modern" { y[$1] = $4 }
    END { for (n in x) if (n in y && y[n] > 0) print x[n] / y[n] }' "$samples" | median
}
peak() { awk -v t="$1" '$2 == t && $6 > m { m = $6 } END { print m / 1024 }' "$samples"; }

{
  echo
  echo "Median of $rounds rounds; \"x modern\": the tool's wall time over ombrel-album --style modern's"
  echo "in the same round. Peak RSS: the largest process of either run."
  printf '%-34s %9s %8s %8s %9s %8s %8s %9s %9s\n' "" "first (s)" "x modern" "CPU (s)" \
    "rerun (s)" "x modern" "CPU (s)" "RSS (MB)" "album MB"
  for tool in "${tools[@]}"; do
    [[ -n ${skipped[$tool]:-} ]] && continue
    printf '%-34s %9.2f %8.2f %8.2f %9.2f %8.2f %8.2f %9.1f %9.0f\n' "$(label "$tool")" \
      "$(column "$tool" first 4)" "$(paired "$tool" first)" "$(column "$tool" first 5)" \
      "$(column "$tool" rerun 4)" "$(paired "$tool" rerun)" "$(column "$tool" rerun 5)" \
      "$(peak "$tool")" "$(column "$tool" first 7 | awk '{ print $1 / 1e6 }')"
  done
  for tool in "${!skipped[@]}"; do
    printf '%-34s skipped: %s\n' "$(label "$tool")" "${skipped[$tool]}"
  done
  echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee -a "$report"
echo "Saved in $report"
