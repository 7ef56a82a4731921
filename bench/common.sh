# Sourced by the benchmarks: what they install, and the Release build of ombrel-album they time.
# Sets `top` (the source tree), `cores`, and `exe` once bench_build_album has run.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cores=$(nproc)

bench_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# Installs the missing ones of PACKAGES; returns non-zero (without stopping the script) when it
# cannot, so a caller may skip what needed them.
bench_install() {
  local missing=() p
  for p in "$@"; do bench_installed "$p" || missing+=("$p"); done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "bench: run as root to install ${missing[*]}" >&2
    return 1
  fi
  if [[ -z ${bench_apt_updated:-} ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq || true
    bench_apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
}

# What every benchmark needs: the album's own build, and the tools make_corpus.sh draws with.
bench_install_common() {
  bash "$top/scripts/install-deps.sh" run
  bench_install libjpeg-turbo-progs time imagemagick plasma-workspace-wallpapers mate-backgrounds
}

# Builds ombrel-album (Release, no wizard) in OMBREL_BENCH_BUILD_DIR, build-bench by default.
bench_build_album() {
  local build=${OMBREL_BENCH_BUILD_DIR:-$top/build-bench}
  echo "Building ombrel-album (Release) in $build"
  (cd "$top" && cmake --preset release -B "$build" -DOMBREL_BUILD_WIZARD=OFF >/dev/null)
  cmake --build "$build" --target ombrel-album -j"$cores" >/dev/null 2>&1 ||
    cmake --build "$build" --target ombrel-album
  exe=$build/ombrel-album
}
