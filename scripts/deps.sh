#!/usr/bin/env bash
# Installs with apt-get whatever the build, the tests and the benchmarks need
# and this machine does not have yet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools
  libopencv-dev libpng-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libraw-dev libraw-bin libtiff-dev libtiff-tools python3-tifffile
  libgtest-dev libgmock-dev libbenchmark-dev
  libcfitsio-dev libgif-dev giflib-tools python3-pil
  xvfb x11-apps x11-utils libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev openbox xfwm4 xdotool imagemagick fonts-dejavu-core fonts-dejavu-extra
  python3-skimage python3-numpy python3-opencv python3-astropy
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
