#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${OMBREL_BUILD_DIR:-$top/build}
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
