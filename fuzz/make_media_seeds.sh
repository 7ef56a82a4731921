#!/bin/sh
# Small stills and clips made from generated frames, as the seeds of the still and clip fuzzers
# and the inputs their replays take (no binary seeds live in the repository).
#   sh fuzz/make_media_seeds.sh STILL_FOLDER CLIP_FOLDER
set -eu
still=$1
clip=$2
mkdir -p "$still" "$clip"
ffmpeg -v error -f lavfi -i testsrc=size=24x16:rate=1 -frames:v 1 -y "$still/seed.png"
ffmpeg -v error -i "$still/seed.png" -y "$still/seed.webp"
heif-enc -q 50 -o "$still/seed.heic" "$still/seed.png" >/dev/null
heif-enc -A -q 50 -o "$still/seed.avif" "$still/seed.png" >/dev/null
for kind in mp4:libx264 webm:libvpx mov:libx264; do
  ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5:duration=1 -c:v "${kind#*:}" \
    -pix_fmt yuv420p -threads 1 -y "$clip/seed.${kind%%:*}"
done
# With sound and a place, which the rewrite without metadata takes apart.
ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5:duration=1 \
  -f lavfi -i sine=duration=1:sample_rate=8000 -c:v libx264 -pix_fmt yuv420p -c:a aac \
  -metadata location=+48.8577+002.2950/ -threads 1 -y "$clip/seed-sound.mp4"
