#!/usr/bin/env bash
# Remakes the ambient mixer's 28 loops: synthesises them (tools/ambient_sounds),
# encodes them to mono Ogg Vorbis (oggenc, fixed serial so the bytes repeat,
# loop points in the comments),
# puts the four synth sounds into the app's assets and the other 24 into the
# local object storage, then measures every file as the app decodes it.
# Usage: tools/make-ambient-sounds.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/tools/ambient_sounds"
cmake --build "$build" --target ambient_sounds >/dev/null
command -v oggenc >/dev/null || { echo "oggenc missing: apt-get install vorbis-tools" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
assets="$root/assets/velmor/audio"
storage="$root/server/storage/ambient noise"
mkdir -p "$assets" "$storage"
# Each loop comes padded with its own wrap; LOOPSTART and LOOPLENGTH (frames)
# tell the app's decoder where the loop lies, so the encoder's edges never
# reach the seam.
"$tool" --out "$work" | while read -r id wav start length; do
  case "$id" in
    underwater|white|pink|brown) dest="$assets/$id.ogg" ;;
    *) dest="$storage/$id.ogg" ;;
  esac
  oggenc -Q -q 3 --serial 31 -c "LOOPSTART=$start" -c "LOOPLENGTH=$length" -o "$dest" "$wav"
done
du -ch "$assets"/*.ogg "$storage"/*.ogg | tail -1
QT_QPA_PLATFORM=offscreen "$tool" --check "$assets"/*.ogg "$storage"/*.ogg
