#!/usr/bin/env bash
# Remakes the ambient mixer's 28 loops: synthesises them (tools/ambient_sounds),
# encodes them to mono Ogg Vorbis (oggenc, fixed serial so the bytes repeat),
# puts the four synth sounds into the app's assets and the other 24 into the
# local object storage, then measures every file as the app decodes it.
# Usage: tools/make-ambient-sounds.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/tools/ambient_sounds"
[ -x "$tool" ] || cmake --build "$build" --target ambient_sounds >/dev/null
command -v oggenc >/dev/null || { echo "oggenc missing: apt-get install vorbis-tools" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --out "$work" >/dev/null

assets="$root/assets/velmor/audio"
storage="$root/server/storage/ambient noise"
mkdir -p "$assets" "$storage"
for wav in "$work"/*.wav; do
  id="$(basename "$wav" .wav)"
  case "$id" in
    underwater|white|pink|brown) dest="$assets/$id.ogg" ;;
    *) dest="$storage/$id.ogg" ;;
  esac
  oggenc -Q -q 3 --serial 31 -o "$dest" "$wav"
done
du -ch "$assets"/*.ogg "$storage"/*.ogg | tail -1
QT_QPA_PLATFORM=offscreen "$tool" --check "$assets"/*.ogg "$storage"/*.ogg
