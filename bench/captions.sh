#!/usr/bin/env bash
# What a huge caption file costs the pages: 40 photos with captions, one of them a 5 MB caption
# file, --style modern --captions. Prints the size of the index and of that picture's page, and
# the time to make the album. With a second program (an earlier build), both make the same
# album in the same run, so their figures compare.
#
#   bash bench/captions.sh [OMBREL_ALBUM [EARLIER_OMBREL_ALBUM]]
#       (default: the Release build this script makes in build-bench/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_install imagemagick bc
if [[ $# -ge 1 ]]; then
  exe=$1
else
  bash "$top/scripts/install-deps.sh" run
  bench_build_album
fi
programs=("$exe")
[[ $# -ge 2 ]] && programs+=("$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

mkdir -p "$work/photos"
convert -size 1600x1200 -seed 1 gradient:'hsl(60,80%,60%)'-'hsl(150,60%,30%)' \
  -attenuate 0.4 +noise Gaussian -quality 90 "$work/seed.jpg"
for i in $(seq -w 1 40); do
  cp "$work/seed.jpg" "$work/photos/P$i.jpg"
  echo "Picture $i on the beach, late in the afternoon." >"$work/photos/P$i.txt"
done
# One paragraph of 5 MB, as a log pasted by mistake would be.
head -c 5000000 < <(yes 'lorem ipsum dolor sit amet consectetur') | tr '\n' ' ' >"$work/photos/P07.txt"

kb() { echo "scale=1; $(stat -c %s "$1") / 1000" | bc; }
echo "40 photos with captions, one caption file of 5 MB, --style modern --captions:"
printf '%-44s %12s %12s %8s\n' program "index (KB)" "P07 page (KB)" "time (s)"
declare -a index
for ((p = 0; p < ${#programs[@]}; ++p)); do
  album=$work/album-$p
  export XDG_CACHE_HOME=$work/cache-$p
  start=$(date +%s.%N)
  "${programs[p]}" --quiet --style modern --captions --title Bench --album "$album" \
    "$work/photos" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  index[$p]=$(stat -c %s "$album/index.html")
  printf '%-44s %12s %12s %8.2f\n' "${programs[p]}" "$(kb "$album/index.html")" \
    "$(kb "$album/P07.html")" "$(echo "$end - $start" | bc -l)"
done
echo "goal: index under 200 KB; ratio of index to goal: $(echo "scale=3; ${index[0]} / 200000" | bc)"
if ((${#programs[@]} > 1)); then
  echo "ratio of index, this build to the earlier: $(echo "scale=4; ${index[0]} / ${index[1]}" | bc)"
fi
