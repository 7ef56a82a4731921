#!/usr/bin/env bash
# Installs what is missing, builds, and starts the wizard. Without a display it makes an album of
# generated sample pictures with ombrel-album instead and says how to use it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" run
"$top/scripts/build.sh" release
build=${OMBREL_BUILD_DIR:-$top/build-release}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/ombrel-photo-album" ]; then
  exec "$build/ombrel-photo-album"
fi

sample="$top/sample-album"
rm -rf "$sample"
mkdir -p "$sample"
"$build/make_sample_pictures" "$sample"
"$build/ombrel-album" --title "Sample album" "$sample" >/dev/null
echo "No display here, so the wizard was not started."
echo "An album of generated sample pictures was written to: $sample/index.html"
echo "Make your own album from the command line:"
echo "  $build/ombrel-album ~/Pictures/Trip        (then open ~/Pictures/Trip/index.html)"
echo "  $build/ombrel-album --help                  (all options)"
