#!/usr/bin/env bash
# Builds the benchmark corpus from photographs that Debian's wallpaper packages ship
# (plasma-workspace-wallpapers, mate-backgrounds): 100 camera-size pictures (12 and 24
# megapixels, quality 90, 4:2:0; every fifth one portrait, four greyscale, five progressive)
# and three of 54 to 96 megapixels (one progressive). Each is a crop of a photograph, scaled
# up with mild noise added so it holds about as much detail as a camera file, encoded by cjpeg.
# The same recipe always gives the same files.
#
#   bash bench/make_corpus.sh [OUT]      (default: bench/corpus; CORPUS_JOBS=n processes, default:
#                                         cores; a build cut short resumes where it stopped)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus}

# Bump when the recipe changes, so run.sh rebuilds an old corpus.
recipe=1

photos=(
  /usr/share/backgrounds/mate/nature/{Aqua,Blinds,Dune,FreshFlower,Garden,GreenMeadow}.jpg
  /usr/share/backgrounds/mate/nature/{LadyBird,RainDrops,Storm,TwoWings,Wood,YellowFlower}.jpg
  /usr/share/wallpapers/{BytheWater,ColdRipple,ColorfulCups,DarkestHour,EveningGlow}/contents/images/2560x1600.jpg
  /usr/share/wallpapers/{FallenLeaf,Kite,OneStandsOut,Path,summer_1am}/contents/images/2560x1600.jpg
)
for photo in "${photos[@]}"; do
  if [[ ! -f $photo ]]; then
    echo "make_corpus: $photo is missing; install plasma-workspace-wallpapers and mate-backgrounds" >&2
    exit 1
  fi
done
for tool in /usr/bin/convert /usr/bin/identify cjpeg; do
  command -v "$tool" >/dev/null || { echo "make_corpus: $tool is missing" >&2; exit 1; }
done

if [[ -f $out/.recipe && $(cat "$out/.recipe") == "$recipe" ]]; then
  echo "make_corpus: $out is up to date"
  exit 0
fi
# A build of this recipe that was cut short keeps the pictures it finished (each is renamed into
# place only when whole); anything else starts afresh.
if [[ ! -f $out/.building || $(cat "$out/.building") != "$recipe" ]]; then
  rm -rf "$out"
  mkdir -p "$out"
  echo "$recipe" >"$out/.building"
fi
rm -f "$out"/.*.part

# One picture: NAME WIDTH HEIGHT KIND(colour|grey|progressive) PHOTO SEED.
# Drawn in strips of at most 24 MP so ImageMagick stays inside Debian's default resource
# policy (256 MiB of pixel cache) and never spills to disk; the strips are joined as raw PPM
# rows and cjpeg streams them.
make_one() {
  local name=$1 width=$2 height=$3 kind=$4 photo=$5 seed=$6
  [[ -f $out/$name ]] && return 0
  local size pw ph
  size=$(/usr/bin/identify -quiet -format '%w %h' "$photo")
  read -r pw ph <<<"$size"
  # A crop of 60 to 100 % of the largest region of the picture's aspect, placed by the seed.
  local geometry
  geometry=$(awk -v pw="$pw" -v ph="$ph" -v w="$width" -v h="$height" -v s="$seed" 'BEGIN {
      srand(s); f = 0.6 + 0.4 * rand();
      cw = pw; ch = pw * h / w; if (ch > ph) { ch = ph; cw = ph * w / h }
      cw = int(cw * f); ch = int(ch * f);
      printf "%d %d %d %d", cw, ch, int((pw - cw) * rand()), int((ph - ch) * rand()) }')
  local cw ch cx cy
  read -r cw ch cx cy <<<"$geometry"
  local strips=$(( (width * height + 24000000 - 1) / 24000000 ))
  local options=(-quality 90)
  case $kind in
    grey) options+=(-grayscale) ;;
    progressive) options+=(-progressive) ;;
  esac
  {
    printf 'P6\n%d %d\n255\n' "$width" "$height"
    local k
    for ((k = 0; k < strips; k++)); do
      local y0=$((cy + ch * k / strips)) y1=$((cy + ch * (k + 1) / strips))
      local r0=$((height * k / strips)) r1=$((height * (k + 1) / strips))
      /usr/bin/convert -quiet "$photo" -crop "${cw}x$((y1 - y0))+${cx}+${y0}" +repage \
        -resize "${width}x$((r1 - r0))!" -seed $((seed * 16 + k)) -attenuate 0.4 +noise Gaussian \
        -depth 8 rgb:-
    done
  } | cjpeg "${options[@]}" -outfile "$out/.$name.part"
  mv "$out/.$name.part" "$out/$name"
}
export -f make_one
export out

# The list: camera pictures IMG_0001..IMG_0100, then the big ones.
list() {
  local i
  for ((i = 1; i <= 100; i++)); do
    local width=4000 height=3000 kind=colour
    ((i % 3 == 0)) && { width=6000; height=4000; }
    ((i % 5 == 0)) && { local t=$width; width=$height; height=$t; }
    case $i in 14 | 42 | 68 | 89) kind=grey ;; 8 | 30 | 53 | 77 | 96) kind=progressive ;; esac
    printf 'IMG_%04d.jpg %d %d %s %s %d\n' "$i" "$width" "$height" "$kind" \
      "${photos[$(((i * 7) % ${#photos[@]}))]}" "$i"
  done
  printf 'PANO_0001.jpg 9000 6000 colour %s 101\n' "${photos[14]}"
  printf 'PANO_0002.jpg 12000 8000 colour %s 102\n' "${photos[19]}"
  printf 'PANO_0003.jpg 9000 6000 progressive %s 103\n' "${photos[2]}"
}

missing=0
while read -r name _; do [[ -f $out/$name ]] || missing=$((missing + 1)); done < <(list)
echo "make_corpus: drawing $missing of 103 pictures into $out (a few minutes)"
list | xargs -P "${CORPUS_JOBS:-$(nproc)}" -L 1 bash -c 'make_one "$@"' _
echo "$recipe" >"$out/.recipe"
rm -f "$out/.building"
du -sh "$out"
