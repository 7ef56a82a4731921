#!/usr/bin/env bash
# Builds the Debian packages from a Release build in build-package/ (the other builds are left
# alone) and checks them with lintian: ombrel-album, the command-line generator with no Qt, and
# ombrel-photo-album, the wizard. Prints the paths of the two packages on stdout.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" package >&2
OMBREL_BUILD_DIR= "$top/scripts/build.sh" package >&2
build=$top/build-package
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
packages=("$build"/ombrel-album_*.deb "$build"/ombrel-photo-album_*.deb)
# Any error fails the build of the packages; warnings are shown too.
lintian --fail-on error "${packages[@]}" >&2
printf '%s\n' "${packages[@]}"
