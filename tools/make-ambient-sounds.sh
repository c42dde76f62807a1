#!/usr/bin/env bash
# Remakes the ambient mixer's 28 loops: synthesises them (tools/ambient_sounds)
# as 16-bit PCM WAV files that hold exactly one loop, puts the four synth
# sounds into the app's assets and the other 24 into the local object storage,
# then measures every file as the app decodes it.
# Usage: tools/make-ambient-sounds.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/tools/ambient_sounds"
cmake --build "$build" --target ambient_sounds >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
assets="$root/assets/velmor/audio"
storage="$root/server/storage/ambient noise"
mkdir -p "$assets" "$storage"
"$tool" --out "$work" | while read -r id wav; do
  case "$id" in
    underwater|white|pink|brown) dest="$assets/$id.wav" ;;
    *) dest="$storage/$id.wav" ;;
  esac
  mv "$wav" "$dest"
done
du -ch "$assets"/{underwater,white,pink,brown}.wav "$storage"/*.wav | tail -1
QT_QPA_PLATFORM=offscreen "$tool" --check "$assets"/{underwater,white,pink,brown}.wav "$storage"/*.wav
