#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache mold
  libgtest-dev libgmock-dev libbenchmark-dev
  gpsd gpsd-clients liberfa-dev libnova-dev
  libfreetype-dev libpng-dev fonts-dejavu-core fonts-liberation2
  libcairo2-dev librsvg2-dev papirus-icon-theme fonts-noto-core fonts-wqy-zenhei tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu libtesseract-dev
  libsdl2-dev
  libpugixml-dev libjpeg62-turbo-dev libturbojpeg0-dev libjpeg-turbo-progs
  ffmpeg libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev libasound2-dev
  libtag1-dev
  python3 libxml2-utils python3-vobject
  id3v2 eyed3
  gcab libgcab-dev
  zlib1g-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# gpsd must not grab ports on its own: tests start it by hand.
if command -v systemctl >/dev/null 2>&1; then
  systemctl disable --now gpsd.socket gpsd.service >/dev/null 2>&1 || true
fi
echo "setup: all packages present"
