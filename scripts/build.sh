#!/usr/bin/env bash
# Configures and builds with a CMake preset: `build.sh dev` (the default: warnings as errors, the
# tests, into build/) or `build.sh release` (the two programs, into build-release/). Further
# arguments go to the configure step; OMBREL_BUILD_DIR names another build folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
shift || true
build=${OMBREL_BUILD_DIR:-$top/$(
  case "$preset" in dev) echo build ;; *) echo "build-$preset" ;; esac
)}
(cd "$top" && cmake --preset "$preset" -B "$build" "$@" >/dev/null)
cmake --build "$build" -j"$(nproc)"
