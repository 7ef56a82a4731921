#!/usr/bin/env bash
# Installs with apt-get whatever the machine lacks: `install-deps.sh run` what building and
# running the two programs need, `install-deps.sh package` that and the tools that build and check
# the Debian packages, `install-deps.sh test` (the default) all of it and the test tools too.
set -euo pipefail
purpose=${1:-test}

packages=(
  cmake g++ make pkg-config
  libjpeg62-turbo-dev libexiv2-dev
  libxxhash-dev
  libdeflate-dev
  libheif-dev libpng-dev libwebp-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libavif-dev
  qt6-base-dev libgl-dev
  fonts-dejavu-core fonts-liberation2 fontconfig
)
if [ "$purpose" = package ] || [ "$purpose" = test ]; then
  # scripts/package.sh: dependencies from the binaries, manual pages, rendered icons, and the
  # checks of the packages, the desktop file and the AppStream metadata.
  packages+=(dpkg-dev help2man librsvg2-bin lintian desktop-file-utils appstream)
fi
if [ "$purpose" = test ]; then
  packages+=(
    libjpeg-turbo-progs libimage-exiftool-perl
    unzip python3
    libheif-examples ffmpeg
    googletest libgtest-dev
    xvfb xauth xdotool x11-apps x11-utils imagemagick openbox
    chromium chromium-driver
    clang libclang-rt-14-dev llvm-14 clang-format-14 time ccache
  )
  # The browser suite runs on Node.js; a machine that has its own build of it keeps that one.
  if ! command -v node >/dev/null; then
    packages+=(nodejs npm)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root (or with sudo) to install the packages above." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$purpose" = test ] || exit 0

# The browser suite's npm packages, installed again only when they differ from its lock file.
browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if ! node -e '
  const dir = process.argv[1];
  const lock = require(dir + "/package-lock.json");
  for (const [where, entry] of Object.entries(lock.packages)) {
    if (!where) continue;
    try {
      if (require(dir + "/" + where + "/package.json").version !== entry.version) process.exit(1);
    } catch { process.exit(1); }
  }' "$browser_tests"; then
  echo "Installing the browser suite's npm packages"
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
