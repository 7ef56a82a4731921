#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and the machine lacks.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libjpeg62-turbo-dev libjpeg-turbo-progs
  googletest libgtest-dev
  qt6-base-dev libgl-dev
  xvfb xauth xdotool x11-apps imagemagick
  fonts-dejavu-core fontconfig
)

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
