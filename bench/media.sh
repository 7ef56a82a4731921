#!/usr/bin/env bash
# What a HEIC still costs next to a JPEG of the same pixels, and what a clip's poster costs, for
# a phone's 12-megapixel picture and 1080p clips of 5 s (one turned, one that starts dark).
#
#   bash bench/media.sh [BUILD_DIR]         (default build/; builds the media_bench target)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target media_bench >/dev/null
folder=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-media-XXXXXX")
trap 'rm -rf "$folder"' EXIT

ff() { ffmpeg -v error -y "$@"; }
ff -f lavfi -i testsrc2=size=4032x3024:rate=1 -frames:v 1 -pix_fmt rgb24 "$folder/photo.png"
ff -i "$folder/photo.png" -q:v 2 "$folder/photo.jpg"
heif-enc -q 60 -o "$folder/photo.heic" "$folder/photo.png" >/dev/null
rm "$folder/photo.png"
clip="-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=5"
ff $clip -c:v libx264 -pix_fmt yuv420p "$folder/clip.mp4"
ff $clip -c:v libx265 -tag:v hvc1 -pix_fmt yuv420p "$folder/clip.mov" 2>/dev/null
ff -i "$folder/clip.mp4" -c copy -metadata:s:v:0 rotate=90 "$folder/rotated.mp4"
ff -f lavfi -i color=c=black:s=1920x1080:r=30:d=2 $clip \
  -filter_complex "[0][1]concat=n=2" -c:v libx264 -pix_fmt yuv420p "$folder/dark.mp4"

echo "One picture of 4032 x 3024 and clips of 1920 x 1080, median of 5 rounds:"
"$build/media_bench" "$folder" 5
