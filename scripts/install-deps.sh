#!/usr/bin/env bash
# Installs every Debian package Tovra needs to build, test and run.
# Safe to run again: only missing packages are fetched.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev
  qt6-webengine-dev qt6-webchannel-dev qt6-positioning-dev
  qt6-image-formats-plugins qt6-l10n-tools qt6-translations-l10n
  libqt6opengl6-dev libgl-dev libqt6sql6-sqlite libsqlite3-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libqrencode-dev libsimdjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-noto-color-emoji fonts-lxgw-wenkai
  gnome-keyring dbus-x11 dbus unicode-data
  qqwing libqqwing-dev
  qt6-httpserver-dev libqt6sql6-sqlite libssl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav vorbis-tools pulseaudio
  python3-numpy python3-pil
  xvfb xauth libgl1-mesa-dri
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
